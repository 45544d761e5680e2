# The documentation is man/merge_segs.Rd.
merge_segs <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    stop("path must be the name of one folder")
  }
  path <- path.expand(path)
  # A relative folder is named from the working directory, as the command
  # line names it, so that the files' paths and labels are its own.
  absolute <- grepl("^(/|\\\\|[A-Za-z]:[/\\\\])", path)
  folder <- if (absolute) path else paste0("./", path)
  columns <- merge_columns(enc2native(folder))
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns$gene)))
}
