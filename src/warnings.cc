/*
 * Collects oddities about a folder's SEG files and turns them into sentences for the user. Listed
 * judges the names alone, Read adds what was found inside one file, and both only record into
 * shared fields. Texts builds the wording from those fields and changes none of them, so it
 * belongs after the last Read, and calling it earlier leaves out files not yet read.
 */
#include "warnings.h"

#include <utility>

#include "file_label.h"

namespace segmerge {

namespace {

// "a", "a and b", "a, b and c", and ", and 4 more" past those shown.
std::string Listing(const std::vector<std::string>& named, uint64_t count) {
  std::string text;
  for (size_t i = 0; i < named.size(); ++i) {
    // The word "and" joins the last name only when nothing is left over: three of three give "a, b
    // and c", while three of seven give "a, b, c, and 4 more".
    if (i != 0) text += i + 1 == named.size() && count == named.size() ? " and " : ", ";
    text += named[i];
  }
  if (count > named.size()) text += ", and " + std::to_string(count - named.size()) + " more";
  return text;
}

// "1 file", "2 files".
std::string Count(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

void FileWarnings::Files::Add(std::string name) {
  // The count goes on past the cap, so named holds the smaller of count and kNamed entries, and
  // Listing gets its "more" from the difference.
  if (named.size() < kNamed) named.push_back(std::move(name));
  ++count;
}

void FileWarnings::Listed(std::string_view dirPth, const ListResult& listing) {
  dir_ = dirPth;
  folderFiles_ = listing.files;
  noSegFile_ = listing.names.empty();
  others_ = listing.others;
  const std::string upperSuffix = UpperForSuffix(kSegSuffix);
  for (const std::string_view name : listing.names) {
    if (!name.ends_with(kSegSuffix)) {
      // The name's own suffix is cut by its length in bytes before kSegSuffix is put in its place,
      // so the rest of the name keeps its letter case.
      std::string fixed(name.substr(0, name.size() - SuffixBytes(name, upperSuffix)));
      fixed.append(kSegSuffix);
      otherCase_.Add(std::string(name) + " (rename it " + fixed + ")");
    }
    // Tested apart from the suffix, so one name can be in both warnings.
    if (name.starts_with("._")) appleDouble_.Add(std::string(name));
  }
}

void FileWarnings::Read(std::string_view name, const FileNotes& notes) {
  if (notes.byteOrderMark) byteOrderMark_.Add(std::string(name));
  if (notes.tablessLines != 0) {
    tabless_.Add(std::string(name) + " (" + Count(notes.tablessLines, "line", "lines") + ")");
    // Lines are summed apart from files: files with 1 and 4 such lines read as "5 lines in 2
    // files".
    tablessLines_ += notes.tablessLines;
  }
}

std::vector<std::string> FileWarnings::Texts() const {
  std::vector<std::string> texts;
  if (noSegFile_) {
    std::string text = "No file of " + dir_ + " ends in " + std::string(kSegSuffix) +
                       ", in any letter case, so the table is empty; the folder holds ";
    const uint64_t others = folderFiles_;
    if (others == 0) {
      text += "no files.";
    } else {
      text += Count(others, "file", "files") + (others > others_.size() ? ", such as " : ": ");
      // Passing the list's own size keeps Listing from adding "and more", which "such as" already
      // implies.
      text += Listing(others_, others_.size()) + ".";
    }
    texts.push_back(std::move(text));
  }
  if (otherCase_.count != 0) {
    texts.push_back(Count(otherCase_.count, "file ends", "files end") + " in " +
                    std::string(kSegSuffix) + " in another letter case, so " +
                    (otherCase_.count == 1 ? "its label is" : "each one's label is") +
                    " its whole name: " + Listing(otherCase_.named, otherCase_.count) + ".");
  }
  if (byteOrderMark_.count != 0) {
    texts.push_back(Count(byteOrderMark_.count, "file starts", "files start") +
                    " with a UTF-8 byte-order mark, which stays at the front of the first gene's "
                    "name: " +
                    Listing(byteOrderMark_.named, byteOrderMark_.count) + ".");
  }
  if (tabless_.count != 0) {
    texts.push_back(Count(tablessLines_, "line", "lines") + " in " +
                    Count(tabless_.count, "file", "files") +
                    (tablessLines_ == 1 ? " holds no tab, so it is" : " hold no tab, so each is") +
                    " a gene named by the whole line, with an empty cluster: " +
                    Listing(tabless_.named, tabless_.count) + ".");
  }
  if (appleDouble_.count != 0) {
    texts.push_back(
        Count(appleDouble_.count, "file", "files") + " whose name starts with ._ " +
        (appleDouble_.count == 1 ? "was read as a SEG file" : "were read as SEG files") +
        "; macOS makes such files beside copied ones, and they hold no SEG lines: " +
        Listing(appleDouble_.named, appleDouble_.count) + ".");
  }
  return texts;
}

}  // namespace segmerge
