// The R package's core: the library's merge, and its table as three columns,
// with texts marked as UTF-8 where they are UTF-8 and as bytes where they are
// not.
//
// An R error, such as memory running out in one of R's allocations, jumps
// past C++ frames and would leave the merged table held for good: every R
// allocation made while the table is held runs through Protected, which
// turns such a jump into a C++ exception, so that the table is freed before
// R goes on with its error.
#include <Rcpp.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "segmerge.h"

namespace {

// Runs make(), which calls R and throws nothing, so that an R error in it
// unwinds the C++ frames first.
template <typename Make>
SEXP Protected(Make&& make) {
  using Callable = std::remove_reference_t<Make>;
  return Rcpp::unwindProtect([](void* data) -> SEXP { return (*static_cast<Callable*>(data))(); },
                             &make);
}

// Whether `text` is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    size_t more;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (size_t i = 0; i < more; ++i, lo = 0x80, hi = 0xBF) {
      if (p == end || *p < lo || *p > hi) return false;
      ++p;
    }
  }
  return true;
}

// A text as R will hold it: its bytes and how they are marked. R's strings
// cannot hold a NUL byte, which a name or label may: such a table is refused
// whole.
struct RText {
  std::string_view bytes;
  cetype_t mark;
};
RText ForR(std::string_view text) {
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    throw std::invalid_argument(
        "the table holds a NUL byte in a gene name or an entry, which an R string cannot hold");
  }
  if (text.size() > INT_MAX) throw std::length_error("a text past the most an R string holds");
  return {text, IsUtf8(text) ? CE_UTF8 : CE_BYTES};
}
SEXP MakeChar(const RText& text) {
  return Rf_mkCharLenCE(text.bytes.data(), static_cast<int>(text.bytes.size()), text.mark);
}

// How often a merge asks R whether the user interrupted: an ask may also
// serve R's event loop.
constexpr std::chrono::milliseconds kAskEvery{50};

void CheckInterrupt(void*) { R_CheckUserInterrupt(); }

// Between files, now and then: whether the user interrupted. The ask runs at
// R's top level, so that the interrupt's jump ends there and not in the
// merge's C++ frames.
class InterruptCheck {
 public:
  bool operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + kAskEvery;
    return R_ToplevelExec(CheckInterrupt, nullptr) == FALSE;
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// Ends the call as `failure` says: R's interrupt, or an R error whose
// message names the folder, or the file, and the system's cause.
[[noreturn]] void Stop(const segmerge::Failure& failure) {
  if (failure.cause == segmerge::Cause::kStopped) throw Rcpp::internal::InterruptedException();
  throw Rcpp::exception(segmerge::FailureText(failure).c_str(), false);
}

// A list of `values` named by `names`, as R makes them.
SEXP NamedList(std::initializer_list<std::pair<const char*, SEXP>> values) {
  const SEXP list = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(values.size())));
  const SEXP names = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(values.size())));
  R_xlen_t i = 0;
  for (const auto& [name, value] : values) {
    SET_VECTOR_ELT(list, i, value);
    SET_STRING_ELT(names, i++, Rf_mkChar(name));
  }
  Rf_setAttrib(list, R_NamesSymbol, names);
  UNPROTECT(2);
  return list;
}

// `texts` as an R character vector.
SEXP Strings(const std::vector<std::string_view>& texts) {
  std::vector<RText> forR;
  forR.reserve(texts.size());
  for (const std::string_view text : texts) forR.push_back(ForR(text));
  return Protected([&] {
    const SEXP strings = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(forR.size())));
    for (size_t i = 0; i < forR.size(); ++i) {
      SET_STRING_ELT(strings, static_cast<R_xlen_t>(i), MakeChar(forR[i]));
    }
    UNPROTECT(1);
    return strings;
  });
}

SEXP Columns(const segmerge::Table& table) {
  const auto rows = static_cast<R_xlen_t>(table.RowCount());
  const Rcpp::Shield<SEXP> genes(Protected([&] { return Rf_allocVector(STRSXP, rows); }));
  const Rcpp::Shield<SEXP> clusters(Protected([&] { return Rf_allocVector(STRSXP, rows); }));
  std::vector<int64_t> counts;
  counts.reserve(static_cast<size_t>(rows));
  segmerge::RowWalk walk(table);
  while (const segmerge::Row* row = walk.Next()) {
    const RText name = ForR(row->name), list = ForR(row->clusters);
    const auto i = static_cast<R_xlen_t>(counts.size());
    Protected([&] {
      SET_STRING_ELT(genes, i, MakeChar(name));
      SET_STRING_ELT(clusters, i, MakeChar(list));
      return R_NilValue;
    });
    counts.push_back(row->count);
  }
  if (walk.failure()) Stop(*walk.failure());
  // Integers, unless a count is past an R integer.
  bool wide = false;
  for (const int64_t count : counts) wide = wide || count > INT_MAX;
  return Protected([&] {
    const SEXP counted = PROTECT(Rf_allocVector(wide ? REALSXP : INTSXP, rows));
    for (R_xlen_t i = 0; i < rows; ++i) {
      if (wide) {
        REAL(counted)[i] = static_cast<double>(counts[static_cast<size_t>(i)]);
      } else {
        INTEGER(counted)[i] = static_cast<int>(counts[static_cast<size_t>(i)]);
      }
    }
    const SEXP columns =
        NamedList({{"gene", genes}, {"clusterDist", counted}, {"clusters", clusters}});
    UNPROTECT(1);
    return columns;
  });
}

// The table unfolded into its entries: three factors, gene, label and
// cluster, whose codes the library writes straight into R's integers.
SEXP EntryColumns(const segmerge::Table& table) {
  const segmerge::EntryCodes entries(table);
  if (entries.failure()) Stop(*entries.failure());
  using Column = segmerge::EntryCodes::Column;
  const auto count = static_cast<R_xlen_t>(entries.Count());
  const auto codes = [&] { return Protected([&] { return Rf_allocVector(INTSXP, count); }); };
  const Rcpp::Shield<SEXP> gene(codes()), label(codes()), cluster(codes());
  const Rcpp::Shield<SEXP> geneLevels(Strings(entries.Levels(Column::kGene)));
  const Rcpp::Shield<SEXP> labelLevels(Strings(entries.Levels(Column::kLabel)));
  const Rcpp::Shield<SEXP> clusterLevels(Strings(entries.Levels(Column::kCluster)));
  // R's factors count their levels from 1.
  entries.Fill(Column::kGene, INTEGER(gene), sizeof(int), 1);
  entries.Fill(Column::kLabel, INTEGER(label), sizeof(int), 1);
  entries.Fill(Column::kCluster, INTEGER(cluster), sizeof(int), 1);
  return Protected([&] {
    for (const auto& [factor, levels] : {std::pair<SEXP, SEXP>{gene, geneLevels},
                                         {label, labelLevels},
                                         {cluster, clusterLevels}}) {
      Rf_setAttrib(factor, R_LevelsSymbol, levels);
      Rf_setAttrib(factor, R_ClassSymbol, Rf_mkString("factor"));
    }
    return NamedList({{"gene", gene}, {"label", label}, {"cluster", cluster}});
  });
}

// The merge of `folder`, the bytes of a path used as given, as
// list(columns, warnings), where `columns` makes the table's columns; an R
// error with the command line's line, the folder and the system's cause for
// each failure, and R's interrupt when the user interrupted.
template <typename Columns>
SEXP Merged(Rcpp::RawVector folder, Columns columns) {
  const std::string dirPth(reinterpret_cast<const char*>(RAW(folder)),
                           static_cast<size_t>(Rf_xlength(folder)));
  const std::variant<segmerge::Table, segmerge::Failure> merged =
      segmerge::Merge(dirPth, InterruptCheck());
  if (const auto* failure = std::get_if<segmerge::Failure>(&merged)) Stop(*failure);
  const segmerge::Table& table = std::get<segmerge::Table>(merged);
  try {
    const Rcpp::Shield<SEXP> made(columns(table));
    std::vector<std::string_view> warnings(table.Warnings().begin(), table.Warnings().end());
    const Rcpp::Shield<SEXP> told(Strings(warnings));
    return Protected([&] { return NamedList({{"columns", made}, {"warnings", told}}); });
  } catch (const std::bad_alloc&) {
    Stop({segmerge::Cause::kOutOfMemory, {}, 0});
  }
}

}  // namespace

// The table of the SEG files of `folder` as list(columns, warnings).
// [[Rcpp::export]]
SEXP merge_columns(Rcpp::RawVector folder) { return Merged(folder, Columns); }

// The table of the SEG files of `folder` unfolded into its entries, as
// list(columns, warnings).
// [[Rcpp::export]]
SEXP entry_columns(Rcpp::RawVector folder) { return Merged(folder, EntryColumns); }
