// The Python module's core: the library's merge, and its table as three
// columns of texts, or unfolded as three columns of codes. The interpreter's
// lock is let go while segmerge works, so that other threads run, and may
// merge other directories; on the main thread it is taken back now and then
// between files, so that Ctrl-C stops a merge.
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "segmerge.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// Bytes as str, as Python decodes a file name: UTF-8, and any byte that is
// not UTF-8 kept as a lone surrogate.
py::str Text(std::string_view bytes) {
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// How often a merge asks whether a signal has come: each ask takes the
// interpreter's lock, which another thread may hold for a switch interval.
constexpr std::chrono::milliseconds kAskEvery{50};

// Between files, now and then: whether a signal's handler raised, as
// Ctrl-C's raises KeyboardInterrupt, which is then pending.
class SignalCheck {
 public:
  bool operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + kAskEvery;
    const py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// The merge of `dir` (bytes, used as given), with the lock let go. Signals
// are handled on the main thread alone, so only there is the merge stopped
// for them, and their exception then raised as the handler left it. Memory
// running out raises MemoryError.
std::variant<segmerge::Table, segmerge::Failure> Merged(const py::bytes& dir, bool onMainThread) {
  const std::string dirPth = dir;
  std::variant<segmerge::Table, segmerge::Failure> merged = [&] {
    const py::gil_scoped_release unlocked;
    return segmerge::Merge(dirPth, onMainThread ? segmerge::StopCheck(SignalCheck()) : nullptr);
  }();
  if (const auto* failure = std::get_if<segmerge::Failure>(&merged)) {
    if (failure->cause == segmerge::Cause::kStopped) throw py::error_already_set();
    if (failure->cause == segmerge::Cause::kOutOfMemory) throw std::bad_alloc();
  }
  return merged;
}

py::list Warnings(const segmerge::Table& table) {
  py::list texts;
  for (const std::string& text : table.Warnings()) texts.append(Text(text));
  return texts;
}

// The table's three columns in a dict, with its warnings; or the Failure
// that ended the merge, which the Python side raises.
py::object Merge(const py::bytes& dir, bool onMainThread) {
  std::variant<segmerge::Table, segmerge::Failure> merged = Merged(dir, onMainThread);
  if (const auto* failure = std::get_if<segmerge::Failure>(&merged)) return py::cast(*failure);
  const segmerge::Table& table = std::get<segmerge::Table>(merged);
  const size_t rows = table.RowCount();
  py::list genes(rows), counts(rows), clusters(rows);
  segmerge::RowWalk walk(table);
  for (size_t i = 0; const segmerge::Row* row = walk.Next(); ++i) {
    genes[i] = Text(row->name);
    counts[i] = py::int_(row->count);
    clusters[i] = Text(row->clusters);
  }
  if (walk.failure()) throw std::bad_alloc();  // the one failure of a walk
  return py::make_tuple(
      py::dict("gene"_a = genes, "clusterDist"_a = counts, "clusters"_a = clusters),
      Warnings(table));
}

// The table unfolded, with its warnings: for each of gene, label and
// cluster, the codes of every entry as the bytes of integers of one width,
// the width, and the levels that the codes index; or the Failure.
py::object Entries(const py::bytes& dir, bool onMainThread) {
  std::variant<segmerge::Table, segmerge::Failure> merged = Merged(dir, onMainThread);
  if (const auto* failure = std::get_if<segmerge::Failure>(&merged)) return py::cast(*failure);
  const segmerge::Table& table = std::get<segmerge::Table>(merged);
  const segmerge::EntryCodes entries(table);
  if (entries.failure()) throw std::bad_alloc();
  using Column = segmerge::EntryCodes::Column;
  py::dict columns;
  for (const auto& [name, column] : {std::pair{"gene", Column::kGene},
                                     {"label", Column::kLabel},
                                     {"cluster", Column::kCluster}}) {
    const std::vector<std::string_view>& levels = entries.Levels(column);
    const int width = segmerge::EntryCodes::Width(levels.size());
    const uint64_t bytes = entries.Count() * static_cast<uint64_t>(width);
    if (bytes > static_cast<uint64_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
    // Filled by the library, never by a Python object for each entry.
    PyObject* codes = PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes));
    if (codes == nullptr) throw py::error_already_set();
    auto held = py::reinterpret_steal<py::bytearray>(codes);
    {
      const py::gil_scoped_release unlocked;
      entries.Fill(column, PyByteArray_AS_STRING(codes), width);
    }
    py::list texts(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) texts[i] = Text(levels[i]);
    columns[name] = py::make_tuple(std::move(held), width, std::move(texts));
  }
  return py::make_tuple(columns, Warnings(table));
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "segmerge's table, from the library that the command line runs";
  py::enum_<segmerge::Cause>(module, "Cause")
      .value("CANNOT_LIST", segmerge::Cause::kCannotList)
      .value("CANNOT_OPEN", segmerge::Cause::kCannotOpen)
      .value("CANNOT_READ", segmerge::Cause::kCannotRead)
      .value("TABLE_FULL", segmerge::Cause::kTableFull);
  py::class_<segmerge::Failure>(module, "Failure")
      .def_readonly("cause", &segmerge::Failure::cause)
      .def_property_readonly("path", [](const segmerge::Failure& f) { return py::bytes(f.path); })
      .def_readonly("errno", &segmerge::Failure::systemError)
      .def_property_readonly("message", [](const segmerge::Failure& f) {
        std::string line = segmerge::FailureLine(f);
        line.pop_back();  // its LF
        return Text(line);
      });
  module.attr("HEADER") = py::bytes(std::string(segmerge::kTableHeader));
  module.def("merge", &Merge, py::arg("dir"), py::arg("on_main_thread"),
             "Merges the SEG files of `dir` (bytes, used as given): (the table's columns, the "
             "warnings), or the Failure that ended it.");
  module.def("entries", &Entries, py::arg("dir"), py::arg("on_main_thread"),
             "Merges the SEG files of `dir` and unfolds the table into its entries: (for each "
             "column (codes, width, levels), the warnings), or the Failure that ended it.");
}
