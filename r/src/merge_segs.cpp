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

[[noreturn]] void Stop(const segmerge::Failure& failure) {
  if (failure.cause == segmerge::Cause::kStopped) throw Rcpp::internal::InterruptedException();
  std::string line = segmerge::FailureLine(failure);
  line.pop_back();  // its LF
  throw Rcpp::exception(line.c_str(), false);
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
    const SEXP columns = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(columns, 0, genes);
    SET_VECTOR_ELT(columns, 1, counted);
    SET_VECTOR_ELT(columns, 2, clusters);
    const SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
    SET_STRING_ELT(names, 0, Rf_mkChar("gene"));
    SET_STRING_ELT(names, 1, Rf_mkChar("clusterDist"));
    SET_STRING_ELT(names, 2, Rf_mkChar("clusters"));
    Rf_setAttrib(columns, R_NamesSymbol, names);
    UNPROTECT(3);
    return columns;
  });
}

}  // namespace

// The table of the SEG files of `folder`, the bytes of a path used as given,
// as a list of its three columns; an R error with the command line's line
// for each failure, and R's interrupt when the user interrupted.
// [[Rcpp::export]]
SEXP merge_columns(Rcpp::RawVector folder) {
  const std::string dirPth(reinterpret_cast<const char*>(RAW(folder)),
                           static_cast<size_t>(Rf_xlength(folder)));
  const std::variant<segmerge::Table, segmerge::Failure> merged =
      segmerge::Merge(dirPth, InterruptCheck());
  if (const auto* failure = std::get_if<segmerge::Failure>(&merged)) Stop(*failure);
  try {
    return Columns(std::get<segmerge::Table>(merged));
  } catch (const std::bad_alloc&) {
    Stop({segmerge::Cause::kOutOfMemory, {}, 0});
  }
}
