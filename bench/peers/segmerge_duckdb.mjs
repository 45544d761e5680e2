// segmerge's job in DuckDB, as a data engineer would write it: one read_csv
// over the directory's SEG files, then a GROUP BY with an ordered string_agg.
// Writes the table to standard output; rows in no particular order.
//
//   node segmerge_duckdb.mjs DIR
import { DuckDBInstance } from '@duckdb/node-api';
import { readdirSync, readFileSync } from 'node:fs';

const dir = process.argv[2];
const instance = await DuckDBInstance.create(':memory:', { threads: '2' });
const db = await instance.connect();
const quote = (text) => `'${text.replaceAll("'", "''")}'`;
// Every line is "gene<TAB>cluster", perhaps followed by more columns, as the
// first file's first line shows: DuckDB is told how many. Rows are numbered
// as they are read, so that a gene's entries stand in file-name order, then
// line order.
const first = readdirSync(dir).find((name) => name.endsWith('_1000_SEGs.txt'));
const width = first ? readFileSync(`${dir}/${first}`, 'latin1').split('\n')[0].split('\t').length : 2;
const columns = Array.from({ length: Math.max(width, 2) }, (_, i) => `'column${i}': 'VARCHAR'`);
await db.run(`
  COPY (
    SELECT gene, count(*) AS clusterDist,
           string_agg(regexp_extract(filename, '([^/]*)_1000_SEGs\\.txt$', 1) || ':' || cluster,
                      '|' ORDER BY filename, line) AS clusters
    FROM (
      SELECT column0 AS gene, column1 AS cluster, filename, row_number() OVER () AS line
      FROM read_csv(${quote(`${dir}/*_1000_SEGs.txt`)}, delim = '\\t', header = false,
                    quote = '', escape = '', filename = true,
                    columns = {${columns.join(', ')}})
    )
    WHERE NOT contains(gene, 'GENE')
    GROUP BY gene
  ) TO '/dev/stdout' (FORMAT csv, DELIMITER '\\t', HEADER, QUOTE '', ESCAPE '')`);
