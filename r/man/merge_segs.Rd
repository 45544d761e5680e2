\name{merge_segs}
\alias{merge_segs}
\title{Merge a directory of SEG files into one per-gene table}
\description{
Reads every SEG file of a directory (a file whose name ends in
\code{_1000_SEGs.txt}, letter case disregarded, each line a gene name, a tab
and a cluster) and returns the table that the \code{segmerge} command
line writes, with the same bytes: one row per gene, leaving out names that
hold \code{GENE}, in byte order of name.
}
\usage{
merge_segs(path)
}
\arguments{
\item{path}{The directory: relative to the working directory, or absolute;
\code{~} is expanded.}
}
\value{
A data frame with the columns \code{gene} (character), \code{clusterDist}
(integer, or double past 2^31 - 1) and \code{clusters} (character, entries
\code{sample:cluster} joined by \code{|}). Texts are marked as UTF-8 where
they are valid UTF-8, and as bytes where they are not.

Every failure is an R error with the command line's message: the listing
failure, with the folder and the system's cause, \code{Cannot open PATH!},
\code{Cannot read PATH!}, or \code{segmerge: out of memory}. No failure
returns a partial table. A table that holds a NUL byte, which an R string
cannot hold, is an error too, and so is \code{path = ""}. An interrupt stops
the merge between two files.

What the table leaves unsaid about the files is told as warnings: a folder
where no file matched, a file whose suffix is in another letter case (its
label is then its whole name), a file that starts with a byte-order mark,
lines without a tab, and macOS's \code{._} files. \code{suppressWarnings()}
silences them.
}
\seealso{
\code{\link{seg_entries}}, the same table with a row per entry.
}
\examples{
run <- file.path(tempdir(), "run1")
dir.create(run)
writeLines(c("TP53\tHepatocyte", "ALB\tHepatocyte"),
           file.path(run, "liverA_1000_SEGs.txt"))
merge_segs(run)
}
