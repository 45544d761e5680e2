"""segmerge's table straight into Python: the SEG files of a directory merged
into one per-gene table, by the same library that the command line runs.

    import segmerge
    table = segmerge.merge("run1")     # a pandas DataFrame

The columns are gene (str), clusterDist (int64) and clusters (str), in the
table's order, with the bytes of the command line's output: texts are
decoded as UTF-8, and bytes that are not UTF-8 are kept as Python keeps them
in file names (surrogateescape). Without pandas, merge returns the same
three columns as lists in a dict.
"""
import os
import threading

from . import _core

__all__ = ["merge", "columns", "tsv", "SegFileError"]


class SegFileError(OSError):
    """A SEG file that could not be opened or read: its message is the
    command line's line, and its filename the file's path as listed."""

    def __str__(self):
        return self.args[0]


def columns(path):
    """The table as a dict of three lists: gene, clusterDist and clusters.

    `path` is a directory, as Python's file functions take one: str, bytes
    or os.PathLike, relative to the working directory or absolute. Raises
    OSError when the directory cannot be listed, with the system's errno, so
    as FileNotFoundError, NotADirectoryError or PermissionError where it
    says so; SegFileError, an OSError naming the file, when a SEG file cannot
    be opened or read; MemoryError when memory runs out; and
    KeyboardInterrupt when Ctrl-C stops it, between two files.
    """
    given = os.fsencode(path)
    # A relative folder is named from the working directory, as the command
    # line names it, so that the files' paths and labels are its own.
    folder = given if os.path.isabs(given) else b"./" + given
    table = _core.merge(folder, threading.current_thread() is threading.main_thread())
    if isinstance(table, _core.Failure):
        raise _error(table, path)
    return table


def _error(failure, path):
    """The exception that says `failure`, with the command line's message."""
    if failure.cause == _core.Cause.CANNOT_LIST:
        if failure.errno:
            # OSError itself picks the subclass that the errno names.
            return OSError(failure.errno, failure.message, path)
        error = OSError(failure.message)
        error.filename = path
        return error
    error = SegFileError(failure.message)
    error.filename = os.fsdecode(failure.path)
    if failure.errno:
        error.errno, error.strerror = failure.errno, os.strerror(failure.errno)
    return error


def merge(path):
    """The table of the SEG files of `path` as a pandas DataFrame, or, where
    pandas cannot be imported, as the dict that columns() gives. Raises as
    columns() does; no failure returns a partial table."""
    table = columns(path)
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame({
        "gene": pandas.Series(table["gene"], dtype=object),
        "clusterDist": pandas.Series(table["clusterDist"], dtype="int64"),
        "clusters": pandas.Series(table["clusters"], dtype=object),
    })


def tsv(table):
    """The table, as merge() or columns() gives it, as the bytes that the
    command line writes: the header line, then a row per gene."""
    out = [_core.HEADER]
    for gene, count, clusters in zip(table["gene"], table["clusterDist"], table["clusters"]):
        out.append(b"\t".join([gene.encode("utf-8", "surrogateescape"), str(count).encode(),
                               clusters.encode("utf-8", "surrogateescape")]) + b"\n")
    return b"".join(out)
