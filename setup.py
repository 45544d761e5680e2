"""Builds the Python module segmerge from these sources, with pybind11:

    /usr/bin/python3 -m pip install --no-build-isolation .

The module compiles segmerge's library, the files that src/library-sources.txt
lists for this host, beside its own binding, and needs no download: pip,
setuptools and pybind11 (Debian's python3-pip and python3-pybind11) are
enough. SEGMERGE_CHECKED=1 in the environment builds it with the library's
rules checked. See docs/r-and-python.md."""
import os
import re
import sys

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup


def library_files(host):
    """The library's files for `host`, from the one list of them: its .cc
    files, which are compiled, and the headers, on which they depend."""
    files = []
    with open("src/library-sources.txt") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if len(words) == 2 and words[0] != host:
                continue
            files.append("src/" + words[-1])
    return files


os.makedirs("build/python", exist_ok=True)
with open("CMakeLists.txt") as f:
    version = re.search(r"project\(segmerge VERSION ([0-9.]+)", f.read()).group(1)
defines = [("_FILE_OFFSET_BITS", "64")]
if os.environ.get("SEGMERGE_CHECKED") == "1":
    defines.append(("SEGMERGE_CHECKED", "1"))

library = library_files("windows" if sys.platform == "win32" else "posix")
# The folder a build runs in leaves no trace in what it builds, so that a
# wheel built twice from the same sources is the same bytes.
prefix_maps = [] if sys.platform == "win32" else [f"-ffile-prefix-map={os.getcwd()}/="]

setup(
    version=version,
    ext_modules=[Pybind11Extension(
        "segmerge._core",
        ["python/segmerge/_core.cc"] + [f for f in library if f.endswith(".cc")],
        depends=[f for f in library if f.endswith(".h")],
        include_dirs=["src"], cxx_std=20, define_macros=defines,
        extra_compile_args=prefix_maps,
        libraries=["bcrypt", "shell32"] if sys.platform == "win32" else [])],
    cmdclass={"build_ext": build_ext},
    # Beside the CMake builds, not in their folder's place.
    options={"build": {"build_base": "build/python"}, "egg_info": {"egg_base": "build/python"}},
)
