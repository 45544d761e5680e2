# merge_segs against the command line's table and its failures. With
# SEGMERGE_BINARY and SEGMERGE_SOURCE set (the bindings step of continuous
# integration sets both), each table is also compared with the command
# line's, read back with the loader that docs/seg-files.md gives.

# Writes `files`, a list of contents (raw or character) by relative path,
# under a new folder, and returns the folder.
folder_of <- function(files) {
  top <- tempfile("segmerge-")
  for (rel in names(files)) {
    path <- file.path(top, rel)
    dir.create(dirname(path), recursive = TRUE, showWarnings = FALSE)
    bytes <- files[[rel]]
    if (is.character(bytes)) bytes <- charToRaw(bytes)
    writeBin(bytes, path)
  }
  top
}

# A table's rows as the command line writes them, header first.
rows_of <- function(table) {
  lines <- paste(table$gene, table$clusterDist, table$clusters, sep = "\t", recycle0 = TRUE)
  paste0(c("gene\tclusterDist\tclusters", lines), "\n", collapse = "")
}

# The command line's output for `folder` below `top`, or NULL without one.
command_line <- function(top, folder) {
  binary <- Sys.getenv("SEGMERGE_BINARY")
  if (!nzchar(binary)) return(NULL)
  out <- tempfile()
  old <- setwd(top)
  on.exit(setwd(old))
  system2(binary, shQuote(folder), stdout = out)
  readBin(out, "raw", file.size(out))
}

in_folder <- function(top, code) {
  old <- setwd(top)
  on.exit(setwd(old))
  code
}

readme <- list(
  "run1/liverA_1000_SEGs.txt" = "GENE\tcluster\nTP53\tHepatocyte\nALB\tHepatocyte\nTP53\tKupffer\n",
  "run1/liverB_1000_SEGs.txt" = "ALB\tHepatocyte\n"
)

test_that("the README's example gives its table, by a relative and an absolute path", {
  top <- folder_of(readme)
  table <- in_folder(top, merge_segs("run1"))
  expect_identical(names(table), c("gene", "clusterDist", "clusters"))
  expect_identical(table$gene, c("ALB", "TP53"))
  expect_identical(table$clusterDist, c(2L, 2L))
  expect_identical(table$clusters, c("liverA:Hepatocyte|liverB:Hepatocyte",
                                     "liverA:Hepatocyte|liverA:Kupffer"))
  expect_false(is.factor(table$gene))
  expect_identical(merge_segs(file.path(top, "run1")), table)
  expect_identical(merge_segs(file.path(top, "run1", "")), table)
})

test_that("tables hold the command line's bytes, odd cells included", {
  cases <- list(
    list(what = "a label that is not UTF-8, and one that is",
         files = list("enc/patient-\u00e9_1000_SEGs.txt" = "TP53\t1\n"),
         bytes_label = TRUE),
    list(what = "a label that holds a tab, and cells that hold CRs",
         files = list("odd/tab\there_1000_SEGs.txt" = "A\t1\n",
                      "odd/old_1000_SEGs.txt" = "MT-CO1\tA\rMT-ND1\tB\r")),
    list(what = "a gene named by the folder's name",
         files = list("run1/run1x_1000_SEGs.txt" = "G\t1\n")),
    list(what = "no SEG file", files = list("empty/readme.txt" = "G\t1\n"))
  )
  for (case in cases) {
    top <- folder_of(case$files)
    folder <- sub("/.*", "", names(case$files)[[1]])
    if (isTRUE(case$bytes_label)) {
      # A second file whose name is Latin-1, not UTF-8.
      latin <- c(charToRaw("patient-"), as.raw(0xe9), charToRaw("2_1000_SEGs.txt"))
      writeBin(charToRaw("TP53\t2\n"), paste0(top, "/", folder, "/", rawToChar(latin)))
    }
    # The folder without a SEG file is warned of; that is tested below.
    table <- in_folder(top, suppressWarnings(merge_segs(folder)))
    if (isTRUE(case$bytes_label)) {
      expect_identical(Encoding(table$clusters), "bytes", label = case$what)
      expect_identical(charToRaw(table$clusters),
                       c(charToRaw("patient-\u00e9:1|patient-"), as.raw(0xe9), charToRaw("2:2")))
      first <- merge_segs(file.path(top, folder))
      expect_identical(first, table)
    }
    cli <- command_line(top, folder)
    if (!is.null(cli)) {
      expect_identical(charToRaw(enc2native(rows_of(table))), cli, label = case$what)
    }
  }
  utf8 <- in_folder(folder_of(list("u/\u57fa\u56e0_1000_SEGs.txt" = "TP53\t1\n")), merge_segs("u"))
  expect_identical(Encoding(utf8$clusters), "UTF-8")
  expect_identical(utf8$clusters, "\u57fa\u56e0:1")
})

test_that("each failure is an R error with the command line's line", {
  top <- folder_of(list("plain" = "x", "bad/a_1000_SEGs.txt" = "A\t1\n"))
  cases <- list(
    c("nosuch", "Error happened in the file listing step!"),
    c("plain", "Error happened in the file listing step!")
  )
  if (.Platform$OS.type == "unix") {
    file.symlink("nowhere", file.path(top, "bad", "b_1000_SEGs.txt"))
    cases <- c(cases, list(c("bad", "Cannot open ./bad/b_1000_SEGs.txt!")))
  }
  if (file.exists("/proc/self/mem")) {
    dir.create(file.path(top, "unread"))
    file.symlink("/proc/self/mem", file.path(top, "unread", "mem_1000_SEGs.txt"))
    cases <- c(cases, list(c("unread", "Cannot read ./unread/mem_1000_SEGs.txt!")))
  }
  for (case in cases) {
    expect_error(in_folder(top, merge_segs(case[[1]])), case[[2]], fixed = TRUE)
    cli <- command_line(top, case[[1]])
    if (!is.null(cli)) expect_identical(rawToChar(cli), paste0(case[[2]], "\n"))
  }
  expect_error(merge_segs(c("a", "b")), "one folder")
  nul <- folder_of(list("n/s_1000_SEGs.txt" = as.raw(c(0x41, 0x00, 0x42, 0x09, 0x31, 0x0a))))
  expect_error(merge_segs(file.path(nul, "n")), "NUL byte")
})

test_that("the command line's output, read with the documented loader, is the same frame", {
  source_dir <- Sys.getenv("SEGMERGE_SOURCE")
  skip_if(!nzchar(source_dir) || !nzchar(Sys.getenv("SEGMERGE_BINARY")),
          "SEGMERGE_SOURCE and SEGMERGE_BINARY name the sources and the command line")
  files <- list()
  for (i in 1:12) {
    genes <- sprintf("g%d\tc%d", (i * 7 + 0:39) %% 50, 0:39 %% 3)
    files[[sprintf("run1/s%02d_1000_SEGs.txt", i)]] <- paste0(genes, "\n", collapse = "")
  }
  top <- folder_of(files)
  table_file <- file.path(top, "table.tsv")
  writeBin(command_line(top, "run1"), table_file)
  page <- readLines(file.path(source_dir, "docs", "seg-files.md"), encoding = "UTF-8")
  starts <- which(page == "```r")
  ends <- which(page == "```")
  for (start in starts) {
    block <- page[(start + 1):(ends[ends > start][1] - 1)]
    if (any(grepl("load_table <- function", block, fixed = TRUE))) break
  }
  loader <- new.env()
  eval(parse(text = block[!grepl("^table <- load_table", block)]), envir = loader)
  loaded <- loader$load_table(table_file)
  table <- in_folder(top, merge_segs("run1"))
  expect_identical(loaded$gene, table$gene)
  expect_identical(loaded$clusterDist, table$clusterDist)
  expect_identical(loaded$clusters, table$clusters)
})

test_that("memory running out is an R error, never a crash", {
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("bash")), "bash sets the child's limit on memory")
  top <- folder_of(list("long/s_1000_SEGs.txt" = paste0("g\t", strrep("c", 5e7), "\n")))
  child <- tempfile(fileext = ".R")
  writeLines(c(
    "library(segmerge)",
    "r <- tryCatch(merge_segs(commandArgs(TRUE)[1]), error = conditionMessage)",
    "cat(if (is.character(r)) r else 'a table', '\\n')"
  ), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  # Enough for R and the package, too little for a line of 50 MB.
  peak <- paste("library(segmerge);",
                "cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmPeak', readLines('/proc/self/status'), value = TRUE)))")
  size <- system2(rscript, c("-e", shQuote(peak)), stdout = TRUE)
  limit <- as.numeric(size) + 40 * 1024
  out <- suppressWarnings(system2("bash", c("-c", shQuote(paste(
    "ulimit -v", format(limit, scientific = FALSE), ";", shQuote(rscript), shQuote(child),
    shQuote(file.path(top, "long")))), "2>&1"), stdout = TRUE))
  status <- attr(out, "status")
  expect_true(is.null(status) || status == 0, label = paste(out, collapse = "\n"))
  expect_match(paste(out, collapse = "\n"), "out of memory|cannot allocate")
})

test_that("a folder whose name is not text in the locale is read by its bytes", {
  skip_on_os("windows")  # Windows names are UTF-16: these bytes cannot name a folder there
  # A UTF-8 locale, where the name is not valid text.
  old <- Sys.getlocale("LC_CTYPE")
  on.exit(Sys.setlocale("LC_CTYPE", old), add = TRUE)
  skip_if(!nzchar(suppressWarnings(Sys.setlocale("LC_CTYPE", "C.UTF-8"))), "no C.UTF-8 locale")
  name <- rawToChar(as.raw(c(0x71, 0xff)))
  top <- folder_of(list())
  # paste0, as file.path would turn the name into text and fail.
  folder <- paste0(top, "/", name)
  dir.create(folder, recursive = TRUE)
  writeBin(charToRaw("TP53\t1\n"), paste0(folder, "/s_1000_SEGs.txt"))
  expect_true(dir.exists(folder))
  table <- in_folder(top, merge_segs(name))
  expect_identical(table$clusters, "s:1")
  expect_identical(merge_segs(folder), table)
})

test_that("an R error while the columns are made frees the table, and later merges work", {
  skip_on_os("windows")
  skip_if(!file.exists("/proc/self/status") || !nzchar(Sys.which("bash")),
          "bash sets the child's limit on memory, read from /proc")
  # Columns of about 86 MB, past the 70 MB that the child lets R's vectors
  # take, so that R's own allocation fails while the table is held.
  label <- strrep("l", 200)
  files <- list("small/a_1000_SEGs.txt" = paste0("G", 1:19, "\t1\n", collapse = ""))
  for (f in 1:400) {
    files[[sprintf("big/%s%03d_1000_SEGs.txt", label, f)]] <-
      paste0(sprintf("G%04d\tc%d\n", (f * 7 + 1:1000) %% 2000, 1:1000 %% 20), collapse = "")
  }
  top <- folder_of(files)
  child <- tempfile(fileext = ".R")
  writeLines(c(
    "library(segmerge)",
    "args <- commandArgs(TRUE)",
    "invisible(mem.maxVSize(70))",
    "for (i in 1:30) cat(tryCatch({merge_segs(args[1]); 'a table'}, error = conditionMessage), '\\n')",
    "t <- tryCatch(merge_segs(args[2]), error = conditionMessage)",
    "cat(if (is.data.frame(t)) paste(nrow(t), 'rows') else t, '\\n')"
  ), child)
  rscript <- file.path(R.home("bin"), "Rscript")
  peak <- paste("library(segmerge);",
                "cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmPeak', readLines('/proc/self/status'), value = TRUE)))")
  size <- as.numeric(system2(rscript, c("-e", shQuote(peak)), stdout = TRUE))
  # R and the package, R's 70 MB of vectors, and 30 MB for a merge: no room
  # for the tables that failed merges would leave behind.
  limit <- size + 100 * 1024
  out <- system2("bash", c("-c", shQuote(paste(
    "ulimit -v", format(limit, scientific = FALSE), ";", shQuote(rscript), shQuote(child),
    shQuote(file.path(top, "big")), shQuote(file.path(top, "small")))), "2>&1"), stdout = TRUE)
  failures <- out[-length(out)]
  expect_length(failures, 30)
  expect_match(failures[1], "vector memory", label = paste(out, collapse = "\n"))
  expect_identical(unique(failures), failures[1], label = paste(out, collapse = "\n"))
  expect_identical(out[length(out)], "19 rows ")
})

test_that("an interrupt stops a merge between files, and it ends as R's interrupt", {
  skip_on_os("windows")
  skip_if(!dir.exists("/proc/self/fd") || !nzchar(Sys.which("bash")) ||
            !nzchar(Sys.which("mkfifo")), "bash, mkfifo and /proc drive the child")
  # Both SEG files are FIFOs whose writer is the driving shell, so that the
  # child's merge waits in each. The interrupt comes while it waits in the
  # first; once the first ends, the merge must stop before it opens the
  # second.
  top <- folder_of(list())
  dir.create(file.path(top, "run1"), recursive = TRUE)
  child <- tempfile(fileext = ".R")
  writeLines(c(
    "library(segmerge)",
    "r <- tryCatch({merge_segs(commandArgs(TRUE)[1]); 'a table'},",
    "              interrupt = function(c) 'interrupted', error = conditionMessage)",
    "cat(r, '\\n')"
  ), child)
  drive <- tempfile(fileext = ".sh")
  writeLines(c(
    'folder=$1; rscript=$2; child=$3; out=$4',
    'mkfifo "$folder/a_1000_SEGs.txt" "$folder/b_1000_SEGs.txt"',
    'exec 3<>"$folder/a_1000_SEGs.txt" 4<>"$folder/b_1000_SEGs.txt"',
    '"$rscript" "$child" "$folder" >"$out" 2>&1 3>&- 4>&- &',
    'pid=$!',
    'has() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "$1"; }',
    'for i in $(seq 200); do has a_1000_SEGs && break; sleep 0.05; done',
    'kill -INT "$pid"',
    'sleep 0.2  # past the pause between two asks for an interrupt',
    "printf 'A\\t1\\n' >&3; exec 3>&-",
    'opened=no',
    'for i in $(seq 20); do if has b_1000_SEGs; then opened=yes; fi; sleep 0.05; done',
    'exec 4>&-  # a merge that went on ends, and fails the test',
    'wait "$pid"',
    'echo "second opened: $opened"'
  ), drive)
  out <- tempfile()
  said <- system2("bash", c(shQuote(drive), shQuote(file.path(top, "run1")),
                            shQuote(file.path(R.home("bin"), "Rscript")), shQuote(child),
                            shQuote(out)), stdout = TRUE)
  expect_identical(said, "second opened: no")
  expect_match(paste(readLines(out), collapse = "\n"), "interrupted")
})

# A long table's rows as the command line's table: each run of one gene is a
# row, its entries joined by "|".
fold_entries <- function(entries) {
  entry <- paste0(as.character(entries$label), ":", as.character(entries$cluster))
  gene <- as.character(entries$gene)
  starts <- c(TRUE, gene[-1] != gene[-length(gene)])
  run <- cumsum(starts)
  rows <- tapply(entry, run, paste, collapse = "|")
  list(gene = gene[starts], clusterDist = as.integer(tabulate(run)),
       clusters = unname(as.character(rows)))
}

test_that("entries, a row each, fold back into the table, and no text is split", {
  cases <- list(
    list(what = "the README's example", files = readme, folder = "run1"),
    list(what = "a label that holds ':' and '|'",
         files = list("odd/a:1|b_1000_SEGs.txt" = "G\tx|y:z\nH\t1\n",
                      "odd/c_1000_SEGs.txt" = "G\t1\n"), folder = "odd"),
    list(what = "labels that two files share",
         files = list("d/b_1000_SEGs.txt" = "G\tT\nG\tB\n", "d/a_1000_SEGs.txt" = "H\tB\n",
                      "d/a_1000_SEGs.txt_1000_SEGs.txt" = "G\tB\n"), folder = "d")
  )
  for (case in cases) {
    top <- folder_of(case$files)
    entries <- in_folder(top, seg_entries(case$folder))
    table <- in_folder(top, merge_segs(case$folder))
    expect_identical(names(entries), c("gene", "label", "cluster"), label = case$what)
    expect_true(all(vapply(entries, is.factor, TRUE)), label = case$what)
    folded <- fold_entries(entries)
    expect_identical(folded$gene, table$gene, label = case$what)
    expect_identical(folded$clusterDist, table$clusterDist, label = case$what)
    expect_identical(folded$clusters, table$clusters, label = case$what)
    expect_identical(levels(entries$gene), table$gene, label = case$what)
  }
  shared <- in_folder(folder_of(cases[[3]]$files), seg_entries("d"))
  expect_identical(levels(shared$label), c("a", "b"))
  expect_identical(levels(shared$cluster), c("B", "T"))
  # A gene x sample matrix, in one line.
  counts <- table(shared$gene, shared$label)
  expect_identical(as.vector(counts["G", ]), c(1L, 2L))
})

# The texts of the warnings of `code`, which must otherwise succeed.
warnings_of <- function(code) {
  told <- character()
  withCallingHandlers(code, warning = function(w) {
    told <<- c(told, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  told
}

test_that("what the table hides is warned of, and an ordinary folder warns nothing", {
  bom <- rawToChar(as.raw(c(0xef, 0xbb, 0xbf)))
  cases <- list(
    list(what = "an ordinary folder", files = readme, want = character()),
    list(what = "no file matched",
         files = list("run1/pbmc_500_SEGs.txt" = "G\t1\n", "run1/pbmc_SEGs.tsv" = "G\t1\n",
                      "run1/x_1000_SEGs.txt.gz" = ""),
         want = paste("No file of ./run1 ends in _1000_SEGs.txt, in any letter case, so the",
                      "table is empty; the folder holds 3 files: pbmc_500_SEGs.txt,",
                      "pbmc_SEGs.tsv and x_1000_SEGs.txt.gz.")),
    list(what = "a suffix in capitals", files = list("run1/pbmc_d10_1000_SEGS.TXT" = "G\t1\n"),
         want = paste("1 file ends in _1000_SEGs.txt in another letter case, so its label is its",
                      "whole name: pbmc_d10_1000_SEGS.TXT (rename it pbmc_d10_1000_SEGs.txt).")),
    list(what = "a byte-order mark", files = list("run1/a_1000_SEGs.txt" = paste0(bom, "CD3E\t1\n")),
         want = paste("1 file starts with a UTF-8 byte-order mark, which stays at the front of",
                      "the first gene's name: a_1000_SEGs.txt.")),
    list(what = "lines with no tab", files = list("run1/a_1000_SEGs.txt" = "CD3E 0\nCD4 1\n"),
         want = paste("2 lines in 1 file hold no tab, so each is a gene named by the whole line,",
                      "with an empty cluster: a_1000_SEGs.txt (2 lines).")),
    list(what = "a macOS ._ file",
         files = list("run1/._a_1000_SEGs.txt" = as.raw(c(5, 0x16, 7, 9, 0x78, 10)),
                      "run1/a_1000_SEGs.txt" = "G\t1\n"),
         want = paste("1 file whose name starts with ._ was read as a SEG file; macOS makes such",
                      "files beside copied ones, and they hold no SEG lines: ._a_1000_SEGs.txt."))
  )
  for (case in cases) {
    top <- folder_of(case$files)
    dir.create(file.path(top, "run1"), showWarnings = FALSE, recursive = TRUE)
    for (call in list(merge_segs, seg_entries)) {
      expect_identical(in_folder(top, warnings_of(call("run1"))), case$want, label = case$what)
    }
  }
  # The usual way silences them.
  top <- folder_of(cases[[5]]$files)
  expect_silent(in_folder(top, suppressWarnings(merge_segs("run1"))))
})

test_that("errors name the folder, the system's cause and the call", {
  top <- folder_of(list("plain" = "x"))
  failed <- tryCatch(in_folder(top, merge_segs("nosuch")), error = identity)
  expect_match(conditionMessage(failed),
               "Error happened in the file listing step! (./nosuch: No such file or directory)",
               fixed = TRUE)
  expect_identical(deparse(conditionCall(failed)), 'merge_segs("nosuch")')
  failed <- tryCatch(in_folder(top, seg_entries("plain")), error = identity)
  expect_match(conditionMessage(failed), "(./plain: Not a directory)", fixed = TRUE)
  expect_identical(deparse(conditionCall(failed)), 'seg_entries("plain")')
  expect_error(merge_segs(""), "names none")
  expect_error(seg_entries(""), "names none")
})
