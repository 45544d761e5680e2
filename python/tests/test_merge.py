"""segmerge.merge against the command line's table and its failures.

Run with Debian's Python, where pandas and pytest are, after the module is
installed: /usr/bin/python3 -m pytest python/tests. SEGMERGE_BINARY names the
command line to compare with (build/test/segmerge by default)."""
import errno
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings

import pandas
import pytest

import segmerge

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BINARY = os.environ.get("SEGMERGE_BINARY", os.path.join(TOP, "build", "test", "segmerge"))
sys.path.insert(0, os.path.join(TOP, "tests"))
from loaders_agree import code_block  # noqa: E402  the docs' loaders, as the page gives them

HEADER = b"gene\tclusterDist\tclusters\n"


def write(root, files):
    """Writes {relative path (bytes or str): bytes} under root."""
    for rel, data in files.items():
        path = os.path.join(os.fsencode(root), os.fsencode(rel))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def command_line(folder, cwd):
    return subprocess.run([BINARY, folder], cwd=cwd, capture_output=True, check=False)


README = {
    "run1/liverA_1000_SEGs.txt": b"GENE\tcluster\nTP53\tHepatocyte\nALB\tHepatocyte\n"
                                 b"TP53\tKupffer\n",
    "run1/liverB_1000_SEGs.txt": b"ALB\tHepatocyte\n",
}
README_TABLE = (HEADER + b"ALB\t2\tliverA:Hepatocyte|liverB:Hepatocyte\n"
                b"TP53\t2\tliverA:Hepatocyte|liverA:Kupffer\n")

# name, files under the working directory, the folder to merge, the table
# that merge must give (None: the command line's, byte for byte).
CASES = [
    ("the README's example", README, "run1", README_TABLE),
    ("a label that is not UTF-8", {b"latin/patient-\xe9_1000_SEGs.txt": b"TP53\t1\n"}, "latin",
     HEADER + b"TP53\t1\tpatient-\xe9:1\n"),
    ("a label that holds a tab, and cells that hold CRs",
     {"odd/tab\there_1000_SEGs.txt": b"A\t1\n", "odd/old_1000_SEGs.txt": b"MT-CO1\tA\rMT-ND1\tB\r"},
     "odd", HEADER + b"A\t1\ttab\there:1\nMT-CO1\t1\told:A\rMT-ND1\n"),
    ("a gene named by the folder's name", {"run1/run1x_1000_SEGs.txt": b"G\t1\n"}, "run1", None),
    ("no SEG file", {"empty/readme.txt": b"G\t1\n"}, "empty", HEADER),
]


@pytest.mark.filterwarnings("ignore::segmerge.SegFileWarning")  # tested below
@pytest.mark.parametrize("what,files,folder,want", CASES, ids=[c[0] for c in CASES])
def test_tables(tmp_path, monkeypatch, what, files, folder, want):
    write(tmp_path, files)
    monkeypatch.chdir(tmp_path)
    cli = command_line(folder, tmp_path)
    assert cli.returncode == 0, what
    if want is None:
        want = cli.stdout
    assert cli.stdout == want, what
    table = segmerge.merge(folder)
    assert list(table.columns) == ["gene", "clusterDist", "clusters"]
    assert str(table["clusterDist"].dtype) == "int64"
    assert segmerge.tsv(table) == want, what
    # The same folder by its absolute path, as bytes and as a path object.
    for same in (os.fsencode(tmp_path / folder), tmp_path / folder):
        assert segmerge.tsv(segmerge.merge(same)) == want, what


def unfold(frame):
    """The command line's table, as the entries of `frame` fold back into it."""
    rows = []  # [gene, count, entries]
    for gene, label, cluster in zip(frame["gene"], frame["label"], frame["cluster"]):
        entry = label.encode("utf-8", "surrogateescape") + b":" + \
            cluster.encode("utf-8", "surrogateescape")
        if rows and rows[-1][0] == gene:
            rows[-1][1] += 1
            rows[-1][2].append(entry)
        else:
            rows.append([gene, 1, [entry]])
    return HEADER + b"".join(gene.encode("utf-8", "surrogateescape") + b"\t" + str(n).encode()
                             + b"\t" + b"|".join(e) + b"\n" for gene, n, e in rows)


@pytest.mark.parametrize("what,files,folder,want", CASES + [
    ("a label that holds ':' and '|'", {"odd/a:1|b_1000_SEGs.txt": b"G\tx|y:z\nH\t1\n",
                                        "odd/c_1000_SEGs.txt": b"G\t1\n"}, "odd",
     HEADER + b"G\t2\ta:1|b:x|y:z|c:1\nH\t1\ta:1|b:1\n"),
], ids=[c[0] for c in CASES] + ["a label that holds ':' and '|'"])
@pytest.mark.filterwarnings("ignore::segmerge.SegFileWarning")
def test_entries_unfold_into_the_table(tmp_path, monkeypatch, what, files, folder, want):
    write(tmp_path, files)
    monkeypatch.chdir(tmp_path)
    if want is None:
        want = command_line(folder, tmp_path).stdout
    frame = segmerge.entries(folder)
    assert list(frame.columns) == ["gene", "label", "cluster"], what
    assert all(str(frame[c].dtype) == "category" for c in frame.columns), what
    assert unfold(frame) == want, what
    # The categories: genes in row order, labels in file order, clusters as
    # first seen.
    assert list(frame["gene"].cat.categories) == list(segmerge.merge(folder)["gene"]), what


def test_entries_categories_are_each_text_once_in_their_order(tmp_path, monkeypatch):
    write(tmp_path, {"run1/b_1000_SEGs.txt": b"G\tT\nG\tB\n",
                     "run1/a_1000_SEGs.txt": b"H\tB\n",
                     "run1/a_1000_SEGs.txt_1000_SEGs.txt": b"G\tB\n"})  # a label "a" too
    monkeypatch.chdir(tmp_path)
    frame = segmerge.entries("run1")
    assert list(frame["label"].cat.categories) == ["a", "b"]
    assert list(frame["cluster"].cat.categories) == ["B", "T"]
    assert list(frame["label"]) == ["a", "b", "b", "a"]
    assert list(frame["cluster"]) == ["B", "T", "B", "B"]


def test_without_pandas_entries_come_as_codes_and_categories(tmp_path, monkeypatch):
    write(tmp_path, README)
    monkeypatch.chdir(tmp_path)
    monkeypatch.setitem(sys.modules, "pandas", None)
    got = segmerge.entries("run1")
    assert {name: (list(c["codes"]), c["categories"]) for name, c in got.items()} == {
        "gene": ([0, 0, 1, 1], ["ALB", "TP53"]),
        "label": ([0, 1, 0, 0], ["liverA", "liverB"]),
        "cluster": ([0, 0, 0, 1], ["Hepatocyte", "Kupffer"]),
    }


BOM = b"\xef\xbb\xbf"
# name, files under run1/, the start of each warning that must come, in order.
WARNINGS = [
    ("an ordinary folder", README, []),
    ("no file matched", {"run1/pbmc_500_SEGs.txt": b"G\t1\n", "run1/pbmc_SEGs.tsv": b"G\t1\n",
                         "run1/x_1000_SEGs.txt.gz": b""},
     ["No file of ./run1 ends in _1000_SEGs.txt, in any letter case, so the table is empty; "
      "the folder holds 3 files: pbmc_500_SEGs.txt, pbmc_SEGs.tsv and x_1000_SEGs.txt.gz."]),
    ("a suffix in capitals", {"run1/pbmc_d10_1000_SEGS.TXT": b"G\t1\n"},
     ["1 file ends in _1000_SEGs.txt in another letter case, so its label is its whole name: "
      "pbmc_d10_1000_SEGS.TXT (rename it pbmc_d10_1000_SEGs.txt)."]),
    ("a byte-order mark", {"run1/a_1000_SEGs.txt": BOM + b"CD3E\t1\n"},
     ["1 file starts with a UTF-8 byte-order mark"]),
    ("lines with no tab", {"run1/a_1000_SEGs.txt": b"CD3E 0\nCD4 1\n"},
     ["2 lines in 1 file hold no tab, so each is a gene named by the whole line, with an empty "
      "cluster: a_1000_SEGs.txt (2 lines)."]),
    ("a macOS ._ file", {"run1/._a_1000_SEGs.txt": b"\0\5\x16\7\tx\n", "run1/a_1000_SEGs.txt":
                         b"G\t1\n"},
     ["1 file whose name starts with ._ was read as a SEG file"]),
]


@pytest.mark.parametrize("what,files,want", WARNINGS, ids=[w[0] for w in WARNINGS])
def test_what_the_table_hides_is_warned_of(tmp_path, monkeypatch, what, files, want):
    os.makedirs(tmp_path / "run1")
    write(tmp_path, files)
    monkeypatch.chdir(tmp_path)
    for call in (segmerge.merge, segmerge.entries, segmerge.columns):
        with warnings.catch_warnings(record=True) as told:
            warnings.simplefilter("always")
            call("run1")
        assert all(w.category is segmerge.SegFileWarning for w in told), what
        assert all(w.filename == __file__ for w in told), "a warning points at the caller"
        texts = [str(w.message) for w in told]
        assert len(texts) == len(want), (what, texts)
        for text, start in zip(texts, want):
            assert text.startswith(start), (what, text)
    # And the usual filter silences them.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", segmerge.SegFileWarning)
        segmerge.merge("run1")


def test_the_empty_name_is_no_folder_as_os_listdir_has_it(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as listed:
        os.listdir("")
    for call in (segmerge.merge, segmerge.entries):
        with pytest.raises(FileNotFoundError) as raised:
            call("")
        assert (raised.value.errno, raised.value.filename) == (listed.value.errno, "")


def test_the_documented_loader_reads_the_same_frame(tmp_path, monkeypatch):
    write(tmp_path, {f"run1/s{i:02d}_1000_SEGs.txt": "".join(
        f"g{(i * 7 + j) % 50}\tc{j % 3}\n" for j in range(40)).encode() for i in range(12)})
    monkeypatch.chdir(tmp_path)
    with open("table.tsv", "wb") as f:
        f.write(command_line("run1", tmp_path).stdout)
    with open(os.path.join(TOP, "docs", "seg-files.md")) as f:
        scope = {}
        exec(code_block(f.read(), "python", "def load_table"), scope)
    pandas.testing.assert_frame_equal(segmerge.merge("run1"), scope["table"])


def test_without_pandas_the_columns_come_as_lists(tmp_path, monkeypatch):
    write(tmp_path, README)
    monkeypatch.chdir(tmp_path)
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    table = segmerge.merge("run1")
    assert table == {"gene": ["ALB", "TP53"], "clusterDist": [2, 2],
                     "clusters": ["liverA:Hepatocyte|liverB:Hepatocyte",
                                  "liverA:Hepatocyte|liverA:Kupffer"]}
    assert segmerge.tsv(table) == README_TABLE


def failures(tmp_path):
    """(what, folder, exception class, message) for each failure."""
    write(tmp_path, {"plain": b"x", "bad/a_1000_SEGs.txt": b"A\t1\n"})
    os.symlink("nowhere", tmp_path / "bad" / "b_1000_SEGs.txt")
    os.makedirs(tmp_path / "unread")
    os.symlink("/proc/self/mem", tmp_path / "unread" / "mem_1000_SEGs.txt")
    return [
        ("a missing folder", "nosuch", FileNotFoundError, "Error happened in the file listing step!"),
        ("a file, not a folder", "plain", NotADirectoryError,
         "Error happened in the file listing step!"),
        ("a SEG file that cannot be opened", "bad", segmerge.SegFileError,
         "Cannot open ./bad/b_1000_SEGs.txt!"),
        ("a SEG file that cannot be read", "unread", segmerge.SegFileError,
         "Cannot read ./unread/mem_1000_SEGs.txt!"),
    ]


def test_each_failure_raises_with_the_message(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for what, folder, kind, message in failures(tmp_path):
        with pytest.raises(kind) as raised:
            segmerge.merge(folder)
        assert str(raised.value) == message or message in str(raised.value), what
        assert isinstance(raised.value, OSError), what
        # The command line's own line, for the same failure.
        assert command_line(folder, tmp_path).stdout == message.encode() + b"\n", what


def test_a_folder_it_may_not_read_raises_permission_error(tmp_path, monkeypatch):
    """The system's cause comes through: EACCES, as PermissionError, naming the
    folder. Root reads any folder, so as root the merge runs in a child that
    has become nobody."""
    locked = tmp_path / "locked"
    write(tmp_path, {"locked/a_1000_SEGs.txt": b"A\t1\n"})
    locked.chmod(0)
    tmp_path.chmod(0o755)
    monkeypatch.chdir(tmp_path)

    def merged():
        try:
            segmerge.merge("locked")
        except OSError as error:
            return type(error).__name__, error.errno, error.filename
        return "a table", None, None

    if os.geteuid() != 0:
        got = merged()
    else:
        read, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            os.close(read)
            os.setgid(65534)
            os.setuid(65534)
            os.write(write_end, repr(merged()).encode())
            os._exit(0)
        os.close(write_end)
        with os.fdopen(read) as f:
            got = eval(f.read())
        os.waitpid(child, 0)
    assert got == ("PermissionError", errno.EACCES, "locked")


@pytest.mark.skipif(not os.path.isdir("/proc/self/fd"), reason="needs /proc to see what is open")
def test_ctrl_c_stops_a_merge_between_files(tmp_path, monkeypatch):
    """Both SEG files are FIFOs whose writer is this test, so that a merge
    waits in each. Ctrl-C comes while it waits in the first; once the first
    ends, the merge must stop before it opens the second."""
    folder = tmp_path / "run1"
    folder.mkdir()
    first, second = folder / "a_1000_SEGs.txt", folder / "b_1000_SEGs.txt"
    for fifo in (first, second):
        os.mkfifo(fifo)
    writers = {fifo: os.open(fifo, os.O_RDWR) for fifo in (first, second)}
    monkeypatch.chdir(tmp_path)

    def opened(fifo):
        """Whether anyone but this test has `fifo` open."""
        fds = os.listdir("/proc/self/fd")
        return sum(os.path.realpath(f"/proc/self/fd/{fd}") == str(fifo) for fd in fds) > 1

    seen = {}

    def feed():
        while not opened(first):
            time.sleep(0.01)
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(0.1)  # past the merge's pause between two asks for signals
        os.write(writers[first], b"A\t1\n")
        os.close(writers.pop(first))
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline and not opened(second):
            time.sleep(0.01)
        seen["second opened"] = opened(second)
        os.close(writers.pop(second))  # a merge that went on ends, and fails the test

    feeder = threading.Thread(target=feed)
    feeder.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            segmerge.merge("run1")
    finally:
        feeder.join()
    assert seen == {"second opened": False}


def test_memory_running_out_is_a_memory_error(tmp_path):
    write(tmp_path, {"long/s_1000_SEGs.txt": b"g\t" + b"c" * 50_000_000 + b"\n"})
    child = textwrap.dedent("""
        import resource, sys
        import segmerge
        used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (64 << 20),) * 2)
        try:
            segmerge.columns(sys.argv[1])
        except MemoryError:
            print("MemoryError")
    """)
    run = subprocess.run([sys.executable, "-c", child, str(tmp_path / "long")],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "MemoryError"


def test_threads_merge_other_folders_at_once(tmp_path, monkeypatch):
    for n in range(4):
        write(tmp_path, {f"run{n}/s{i}_1000_SEGs.txt": f"g{i % 7}\tc{n}\n".encode() * 300
                         for i in range(40)})
    monkeypatch.chdir(tmp_path)
    want = {n: segmerge.tsv(segmerge.merge(f"run{n}")) for n in range(4)}
    got = {}

    def merge(n):
        got[n] = [segmerge.tsv(segmerge.merge(f"run{n}")) for _ in range(5)]

    threads = [threading.Thread(target=merge, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for n in range(4):
        assert got[n] == [want[n]] * 5
