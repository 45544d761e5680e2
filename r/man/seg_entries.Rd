\name{seg_entries}
\alias{seg_entries}
\title{The per-gene table of a directory of SEG files, a row per entry}
\description{
Merges the SEG files of a directory as \code{\link{merge_segs}} does, and
unfolds the table into one row per entry: the gene, the label of the file
it was read in, and the cluster, in the table's order (genes in byte order
of name, each gene's entries in the order its \code{clusters} text lists
them). No text is split, so a label or cluster that holds \code{:} or
\code{|} comes back whole; genes that the table leaves out (names that hold
\code{GENE}) are left out here too.
}
\usage{
seg_entries(path)
}
\arguments{
\item{path}{The directory: relative to the working directory, or absolute;
\code{~} is expanded.}
}
\value{
A data frame with the factors \code{gene}, \code{label} and \code{cluster}.
Their levels are the genes in the table's order, the labels in the order of
the files, and the clusters in the order first read. Failures and warnings
are those of \code{\link{merge_segs}}.
}
\examples{
run <- file.path(tempdir(), "run2")
dir.create(run)
writeLines(c("TP53\tHepatocyte", "ALB\tHepatocyte", "TP53\tKupffer"),
           file.path(run, "liverA_1000_SEGs.txt"))
entries <- seg_entries(run)
table(entries$gene, entries$label)
}
