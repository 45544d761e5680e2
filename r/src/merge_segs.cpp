// The R package's core: one call that merges a directory of SEG files into
// the table's three columns, with texts marked as UTF-8 where they are UTF-8
// and as bytes where they are not.
#include <Rcpp.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "merge.h"

namespace {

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

// A text as one element of an R character vector. R's strings cannot hold
// a NUL byte, which a name or label may: such a table is refused whole.
SEXP Text(std::string_view text) {
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    throw std::invalid_argument(
        "the table holds a NUL byte in a gene name or an entry, which an R string cannot hold");
  }
  if (text.size() > INT_MAX) throw std::length_error("a text past the most an R string holds");
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()),
                        IsUtf8(text) ? CE_UTF8 : CE_BYTES);
}

Rcpp::List Columns(const segmerge::GeneTable& table) {
  const std::vector<uint32_t> order = segmerge::RowOrder(table);
  const auto n = static_cast<R_xlen_t>(order.size());
  Rcpp::CharacterVector genes(n), clusters(n);
  bool wide = false;  // a count past an R integer
  for (const uint32_t gene : order) wide = wide || table.Count(gene) > INT_MAX;
  Rcpp::IntegerVector narrowCounts(wide ? 0 : n);
  Rcpp::NumericVector wideCounts(wide ? n : 0);
  segmerge::RowBuffer row;
  for (R_xlen_t i = 0; i < n; ++i) {
    const uint32_t gene = order[static_cast<size_t>(i)];
    SET_STRING_ELT(genes, i, Text(table.Name(gene)));
    SET_STRING_ELT(clusters, i, Text(table.ClusterList(gene, row)));
    if (wide) {
      wideCounts[i] = static_cast<double>(table.Count(gene));
    } else {
      narrowCounts[i] = static_cast<int>(table.Count(gene));
    }
  }
  return Rcpp::List::create(
      Rcpp::Named("gene") = genes,
      Rcpp::Named("clusterDist") = wide ? Rcpp::RObject(wideCounts) : Rcpp::RObject(narrowCounts),
      Rcpp::Named("clusters") = clusters);
}

}  // namespace

// The table of the SEG files of `folder` (used as given) as a list of its
// three columns; an R error with the command line's line for each failure.
// [[Rcpp::export]]
Rcpp::List merge_columns(std::string folder) {
  try {
    const segmerge::Merged merged = segmerge::MergeDir(folder);
    if (!merged.listed) Rcpp::stop("Error happened in the file listing step!");
    switch (merged.read) {
      case segmerge::ReadStatus::kOk:
        break;
      case segmerge::ReadStatus::kCannotOpen:
      case segmerge::ReadStatus::kNotAFile:
        Rcpp::stop("Cannot open " + merged.failedFile + "!");
      case segmerge::ReadStatus::kReadFailed:
      case segmerge::ReadStatus::kTableFull:
        Rcpp::stop("Cannot read " + merged.failedFile + "!");
    }
    return Columns(*merged.table);
  } catch (const std::bad_alloc&) {
    Rcpp::stop("segmerge: out of memory");
  } catch (const std::length_error&) {
    Rcpp::stop("segmerge: out of memory");
  }
}
