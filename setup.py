"""Builds the Python module segmerge from these sources, with pybind11:

    /usr/bin/python3 -m pip install --no-build-isolation .

The module compiles segmerge's library, src/, beside its own binding, and
needs no download: pip, setuptools and pybind11 (Debian's python3-pip and
python3-pybind11) are enough. See docs/r-and-python.md."""
import glob
import os
import re
import sys

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

# The host's own file of the library, as CMakeLists.txt chooses it.
hosts = {"src/host_posix.cc", "src/host_windows.cc", "src/host_windows_text.cc"}
host = ["src/host_windows.cc", "src/host_windows_text.cc"] if sys.platform == "win32" \
    else ["src/host_posix.cc"]
library = sorted(set(glob.glob("src/*.cc")) - hosts - {"src/main.cc"}) + host

os.makedirs("build/python", exist_ok=True)
with open("CMakeLists.txt") as f:
    version = re.search(r"project\(segmerge VERSION ([0-9.]+)", f.read()).group(1)

setup(
    version=version,
    ext_modules=[Pybind11Extension(
        "segmerge._core", ["python/segmerge/_core.cc"] + library, include_dirs=["src"],
        cxx_std=20, define_macros=[("_FILE_OFFSET_BITS", "64")],
        libraries=["bcrypt", "shell32"] if sys.platform == "win32" else [])],
    cmdclass={"build_ext": build_ext},
    # Beside the CMake builds, not in their folder's place.
    options={"build": {"build_base": "build/python"}, "egg_info": {"egg_base": "build/python"}},
)
