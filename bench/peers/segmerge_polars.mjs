// segmerge's job in Polars, as a data engineer would write it: one lazy scan
// per SEG file with its label as a column, all concatenated, then a group_by
// with agg. Polars keeps each group's rows in input order, so a gene's entries
// stand in file-name order, then line order. Writes the table to standard
// output; rows in no particular order.
//
//   node segmerge_polars.mjs DIR
import pl from 'nodejs-polars';
import { readdirSync } from 'node:fs';

const dir = process.argv[2];
const suffix = '_1000_SEGs.txt';
const byBytes = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));
const names = readdirSync(dir)
  .filter((name) => name.toUpperCase().endsWith(suffix.toUpperCase()))
  .sort(byBytes);
const files = names.map((name) =>
  pl
    .scanCSV(`${dir}/${name}`, { sep: '\t', hasHeader: false, inferSchemaLength: 0 })
    .select(
      pl.col('column_1').alias('gene'),
      pl.concatString([pl.lit(name.replaceAll(suffix, '')), pl.col('column_2')], ':').alias('entry'),
    ),
);
const table = pl
  .concat(files)
  .filter(pl.col('gene').str.contains('GENE', true).not())
  .groupBy('gene')
  .agg(pl.col('entry').count().alias('clusterDist'), pl.col('entry').str.concat('|').alias('clusters'))
  .collectSync();
table.writeCSV('/dev/stdout', { separator: '\t' });
