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
    table <- in_folder(top, merge_segs(folder))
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
  expect_equal(loaded$clusterDist, table$clusterDist)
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
