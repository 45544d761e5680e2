// The Python module's core: one call that merges a directory of SEG files
// into the table's three columns, with the interpreter's lock let go while
// segmerge works, so that other threads run, and may merge other directories.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "merge.h"

namespace py = pybind11;

namespace {

// Bytes as str, as Python decodes a file name: UTF-8, and any byte that is
// not UTF-8 kept as a lone surrogate.
py::str Text(std::string_view bytes) {
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// Returns ("ok", None, genes, counts, clusters), or (cause, failed file,
// None, None, None) where cause is "list", "open" or "read": the Python
// side raises. Memory running out raises MemoryError.
py::tuple Merge(const py::bytes& dir) {
  const std::string dirPth = dir;
  segmerge::Merged merged = [&] {
    const py::gil_scoped_release unlocked;
    try {
      return segmerge::MergeDir(dirPth);
    } catch (const std::length_error&) {
      throw std::bad_alloc();  // a text past the most a string holds
    }
  }();
  const py::none none;
  if (!merged.listed) return py::make_tuple("list", none, none, none, none);
  switch (merged.read) {
    case segmerge::ReadStatus::kOk:
      break;
    case segmerge::ReadStatus::kCannotOpen:
    case segmerge::ReadStatus::kNotAFile:
      return py::make_tuple("open", py::bytes(merged.failedFile), none, none, none);
    case segmerge::ReadStatus::kReadFailed:
    case segmerge::ReadStatus::kTableFull:
      return py::make_tuple("read", py::bytes(merged.failedFile), none, none, none);
  }
  const segmerge::GeneTable& table = *merged.table;
  const std::vector<uint32_t> order = segmerge::RowOrder(table);
  py::list genes(order.size()), counts(order.size()), clusters(order.size());
  segmerge::RowBuffer row;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint32_t gene = order[i];
    genes[i] = Text(table.Name(gene));
    counts[i] = py::int_(static_cast<int64_t>(table.Count(gene)));
    clusters[i] = Text(table.ClusterList(gene, row));
  }
  return py::make_tuple("ok", none, genes, counts, clusters);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "segmerge's table, from the library that the command line runs";
  module.def("merge", &Merge, py::arg("dir"),
             "Merges the SEG files of `dir` (bytes, used as given) into the table's columns.");
}
