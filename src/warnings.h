// What the table leaves unsaid about the files it was merged from: a folder
// where no file matched, a suffix in another letter case, a byte-order mark,
// lines without a tab, macOS's "._" files. Gathered as the files are listed
// and read, and told as the bindings' warnings, each one text; the command
// line says none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "seg_list.h"
#include "seg_read.h"

namespace segmerge {

class FileWarnings {
 public:
  // How many files a warning names; it says how many more there are.
  static constexpr size_t kNamed = 3;

  // The listing of `dirPth`, whose SEG files are read next.
  void Listed(std::string_view dirPth, const ListResult& listing);
  // The SEG file `name`, and what its reading found.
  void Read(std::string_view name, const FileNotes& notes);
  // One text for each kind of thing found, in the order above; none for a
  // folder where nothing was.
  std::vector<std::string> Texts() const;

 private:
  // The files that one warning is about: the first few, and how many.
  struct Files {
    uint64_t count = 0;
    std::vector<std::string> named;
    void Add(std::string name);
  };
  std::string dir_;
  uint64_t folderFiles_ = 0;
  bool noSegFile_ = false;
  std::vector<std::string> others_;  // the folder's first other files
  Files otherCase_;                  // each named with its fixed name after it
  Files byteOrderMark_;
  Files tabless_;  // each named with its count of lines after it
  uint64_t tablessLines_ = 0;
  Files appleDouble_;
};

}  // namespace segmerge
