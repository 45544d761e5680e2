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
  # The folder's bytes as R's own file functions take them: a text marked
  # as UTF-8 or Latin-1 in the native encoding, any other as it stands, so
  # that a name that is no text in the native encoding reaches the system
  # unchanged.
  if (Encoding(folder) %in% c("UTF-8", "latin1")) folder <- enc2native(folder)
  columns <- merge_columns(charToRaw(folder))
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns$gene)))
}
