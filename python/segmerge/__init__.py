"""segmerge's table straight into Python: the SEG files of a directory merged
into one per-gene table, by the same library that the command line runs.

    import segmerge
    table = segmerge.merge("run1")      # a pandas DataFrame, a row per gene
    long = segmerge.entries("run1")     # a row per entry: gene, label, cluster

merge's columns are gene (str), clusterDist (int64) and clusters (str), in
the table's order, with the bytes of the command line's output: texts are
decoded as UTF-8, and bytes that are not UTF-8 are kept as Python keeps them
in file names (surrogateescape). entries unfolds the same table into one row
per entry, its three columns categorical. Without pandas, merge returns the
three columns as lists in a dict, and entries the codes and categories.

What the table leaves unsaid about the files (a folder where no file
matched, a suffix in another letter case, a byte-order mark, lines without a
tab, macOS's "._" files) is told as a SegFileWarning, which the usual
warnings filters silence.
"""
import errno
import os
import threading
import warnings

from . import _core

__all__ = ["merge", "entries", "columns", "tsv", "SegFileError", "SegFileWarning"]


class SegFileError(OSError):
    """A SEG file that could not be opened or read: its message is the
    command line's line, and its filename the file's path as listed."""

    def __str__(self):
        return self.args[0]


class SegFileWarning(UserWarning):
    """Something of the SEG files that the table does not show."""


def _merged(path, core, stacklevel):
    """What `core` (_core.merge or _core.entries) gives for the folder
    `path`, its warnings told; raises as columns() does."""
    given = os.fsencode(path)
    if not given:
        # As os.listdir("") has it: the empty name names no folder.
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    # A relative folder is named from the working directory, as the command
    # line names it, so that the files' paths and labels are its own.
    folder = given if os.path.isabs(given) else b"./" + given
    got = core(folder, threading.current_thread() is threading.main_thread())
    if isinstance(got, _core.Failure):
        raise _error(got, path)
    result, told = got
    for text in told:
        warnings.warn(text, SegFileWarning, stacklevel=stacklevel + 1)
    return result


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


def columns(path):
    """The table as a dict of three lists: gene, clusterDist and clusters.

    `path` is a directory, as Python's file functions take one: str, bytes
    or os.PathLike, relative to the working directory or absolute. Raises
    OSError when the directory cannot be listed, with the system's errno, so
    as FileNotFoundError, NotADirectoryError or PermissionError where it
    says so, and FileNotFoundError for "", as os.listdir does; SegFileError,
    an OSError naming the file, when a SEG file cannot be opened or read;
    MemoryError when memory runs out; and KeyboardInterrupt when Ctrl-C stops
    it, between two files.
    """
    return _merged(path, _core.merge, 2)


def merge(path):
    """The table of the SEG files of `path` as a pandas DataFrame, or, where
    pandas cannot be imported, as the dict that columns() gives. Raises as
    columns() does; no failure returns a partial table."""
    table = _merged(path, _core.merge, 2)
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame({
        "gene": pandas.Series(table["gene"], dtype=object),
        "clusterDist": pandas.Series(table["clusterDist"], dtype="int64"),
        "clusters": pandas.Series(table["clusters"], dtype=object),
    })


def _codes(data, width):
    """The codes in `data`, integers of `width` bytes in the host's byte
    order, as a numpy array over the same bytes, or an array.array."""
    try:
        import numpy
    except ImportError:
        import array
        codes = array.array({1: "b", 2: "h", 4: "i"}[width])
        codes.frombytes(data)
        return codes
    return numpy.frombuffer(data, dtype={1: numpy.int8, 2: numpy.int16, 4: numpy.int32}[width])


def entries(path):
    """The table of the SEG files of `path` unfolded: one row per entry,
    with the columns gene, label (the file's label) and cluster, in the
    table's order (genes in row order, each gene's entries in the order its
    clusters text lists them), so that no text is ever split.

    The columns are pandas Categoricals: the genes that have a row in row
    order, the labels in file order, the clusters in the order first seen.
    Without pandas, a dict of the three columns, each a dict of its "codes"
    (a numpy array, or an array.array without numpy) and "categories" (a
    list of str). Raises as columns() does; no failure returns a partial
    table.
    """
    unfolded = _merged(path, _core.entries, 2)
    names = ("gene", "label", "cluster")
    codes = {name: (_codes(data, width), levels)
             for name, (data, width, levels) in unfolded.items()}
    try:
        import pandas
    except ImportError:
        return {name: {"codes": c, "categories": levels} for name, (c, levels) in codes.items()}
    return pandas.DataFrame({
        name: pandas.Categorical.from_codes(
            codes[name][0], categories=pandas.Index(codes[name][1], dtype=object))
        for name in names})


def tsv(table):
    """The table, as merge() or columns() gives it, as the bytes that the
    command line writes: the header line, then a row per gene."""
    out = [_core.HEADER]
    for gene, count, clusters in zip(table["gene"], table["clusterDist"], table["clusters"]):
        out.append(b"\t".join([gene.encode("utf-8", "surrogateescape"), str(count).encode(),
                               clusters.encode("utf-8", "surrogateescape")]) + b"\n")
    return b"".join(out)
