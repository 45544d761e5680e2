# The documentation is man/merge_segs.Rd and man/seg_entries.Rd.
merge_segs <- function(path) {
  columns <- merged(path, merge_columns, sys.call())
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns$gene)))
}

seg_entries <- function(path) {
  columns <- merged(path, entry_columns, sys.call())
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns$gene)))
}

# The columns that `core` makes of the folder `path`, with what the table
# leaves unsaid told as warnings; each failure an error of `call`.
merged <- function(path, core, call) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    stop(simpleError("path must be the name of one folder", call))
  }
  if (!nzchar(path)) {
    stop(simpleError("path must name a folder; \"\" names none (\".\" is the working directory)",
                     call))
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
  got <- tryCatch(core(charToRaw(folder)),
                  error = function(e) stop(simpleError(conditionMessage(e), call)))
  for (text in got$warnings) warning(simpleWarning(text, call))
  got$columns
}
