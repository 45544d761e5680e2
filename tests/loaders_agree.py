#!/usr/bin/env python3
"""The loaders that docs/seg-files.md gives, taken from the page as it
stands and run on tables that the built program writes: the README's
example, a failed run's output, a table whose cells hold CRs, and one with a
label that is not UTF-8. The pandas loader is always run; R's where Rscript
is on PATH.

    loaders_agree.py SOURCE_DIR SEGMERGE WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys


def code_block(text, language, holding):
    for block in re.findall(rf"```{language}\n(.*?)```", text, re.S):
        if holding in block:
            return block
    sys.exit(f"docs/seg-files.md has no {language} block with {holding!r}")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tables(segmerge, work):
    """Runs segmerge on each case's folder; returns the table files by case."""
    write(f"{work}/run1/liverA_1000_SEGs.txt",
          b"GENE\tcluster\nTP53\tHepatocyte\nALB\tHepatocyte\nTP53\tKupffer\n")
    write(f"{work}/run1/liverB_1000_SEGs.txt", b"ALB\tHepatocyte\n")
    # Lines that end in CR alone: one line, whose cluster holds CRs.
    write(f"{work}/cr/old_1000_SEGs.txt", b"MT-CO1\tA\rMT-ND1\tB\r")
    write(os.fsencode(f"{work}/latin1/") + b"patient-\xe9_1000_SEGs.txt", b"TP53\t1\n")
    tables = {}
    for case, folder in (("good", "run1"), ("failed", "rnu1"), ("cr", "cr"),
                         ("latin1", "latin1")):
        with open(f"{work}/{case}.tsv", "wb") as out:
            subprocess.run([segmerge, folder], cwd=work, stdout=out, check=False)
        tables[case] = f"{work}/{case}.tsv"
    return tables


def check_pandas(code, tables, work):
    shutil.copy(tables["good"], f"{work}/table.tsv")  # what the page's own call loads
    os.chdir(work)
    scope = {}
    exec(code, scope)
    load_table = scope["load_table"]

    good = load_table(tables["good"])
    assert list(good.columns) == ["gene", "clusterDist", "clusters"], good.columns
    assert good["gene"].tolist() == ["ALB", "TP53"], good
    assert str(good["clusterDist"].dtype) == "int64", good.dtypes
    assert good["clusterDist"].tolist() == [2, 2], good
    assert good["clusters"].tolist() == ["liverA:Hepatocyte|liverB:Hepatocyte",
                                         "liverA:Hepatocyte|liverA:Kupffer"], good

    try:
        load_table(tables["failed"])
    except ValueError as e:
        assert "Error happened in the file listing step!" in str(e), e
    else:
        raise AssertionError("the pandas loader took a failed run's output for a table")

    cr = load_table(tables["cr"])
    assert cr["gene"].tolist() == ["MT-CO1"], cr
    assert cr["clusters"].tolist() == ["old:A\rMT-ND1"], cr

    latin1 = load_table(tables["latin1"])
    assert latin1["clusters"][0].encode("utf-8", "surrogateescape") == b"patient-\xe9:1", latin1
    print("pandas: the loader reads every table whole, and stops on a failed run's output")


R_CHECK = r"""
args <- commandArgs(trailingOnly = TRUE)
eval(parse(text = readLines(args[1])))
good <- load_table(args[2])
stopifnot(identical(names(good), c("gene", "clusterDist", "clusters")),
          identical(good$gene, c("ALB", "TP53")), identical(good$clusterDist, c(2L, 2L)))
failed <- tryCatch(load_table(args[3]), error = function(e) conditionMessage(e))
stopifnot(is.character(failed), grepl("Error happened in the file listing step!", failed))
warned <- tryCatch(load_table(args[4]), warning = function(w) conditionMessage(w))
stopifnot(is.character(warned), grepl("CR bytes", warned))
cat("R: the loader reads the table, stops on a failed run's output, and warns of CRs\n")
"""


def check_r(code, tables, work):
    with open(f"{work}/loader.R", "w") as f:
        f.write(code)
    with open(f"{work}/check.R", "w") as f:
        f.write(R_CHECK)
    subprocess.run(["Rscript", "--vanilla", f"{work}/check.R", f"{work}/loader.R",
                    tables["good"], tables["failed"], tables["cr"]], cwd=work, check=True)


def main():
    source, segmerge, work = sys.argv[1:4]
    segmerge = os.path.abspath(segmerge)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(f"{source}/docs/seg-files.md") as f:
        page = f.read()
    tables = make_tables(segmerge, work)
    check_pandas(code_block(page, "python", "def load_table"), tables, work)
    if shutil.which("Rscript"):
        check_r(code_block(page, "r", "load_table <- function"), tables, work)
    else:
        print("R: no Rscript on PATH, its loader not run")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
