// The Windows host's own conversions, and what segmerge.exe carries.
#include "host_windows.h"

#include <gtest/gtest.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "test_util.h"

namespace segmerge::host::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using segmerge::testing::Outcome;
using segmerge::testing::RunBinary;
using segmerge::testing::RunOptions;
using segmerge::testing::TempDirTest;
using segmerge::testing::Utf8Path;

// Each folder as its full path in the long form, with Win32's separators,
// "." and ".." resolved and nothing else: a trailing space or dot stays, and
// no name is a device.
TEST(FolderPathTest, ResolvesPartsAndNothingElse) {
  const std::wstring cwd = LR"(C:\work\runs)";
  const std::wstring deep(300, L'd');
  struct Case {
    std::wstring in, want;
  } cases[] = {
      {L"./run1", LR"(\\?\C:\work\runs\run1\)"},
      {L"./", LR"(\\?\C:\work\runs\)"},  // an empty argument: the working directory
      {L"./run1 ", LR"(\\?\C:\work\runs\run1 \)"},
      {L"./dot.", LR"(\\?\C:\work\runs\dot.\)"},
      {L"./aux", LR"(\\?\C:\work\runs\aux\)"},
      {L"./con.d/nul.x\\", LR"(\\?\C:\work\runs\con.d\nul.x\)"},
      {L"./a/./b/../c", LR"(\\?\C:\work\runs\a\c\)"},
      {L"./../../../up", LR"(\\?\C:\up\)"},
      {L"./" + deep, LR"(\\?\C:\work\runs\)" + deep + L"\\"},
      {LR"(D:\data\run1)", LR"(\\?\D:\data\run1\)"},
      {L"D:/data/../run1 /", LR"(\\?\D:\run1 \)"},
      {LR"(\run1)", LR"(\\?\C:\run1\)"},
      {L"C:run1", LR"(\\?\C:\work\runs\run1\)"},
      {L"D:run1", L""},  // another drive's own directory, which only the system knows
      {LR"(\\server\share\run1)", LR"(\\?\UNC\server\share\run1\)"},
      {LR"(\\?\C:\x\.\aux)", LR"(\\?\C:\x\.\aux\)"},  // taken as it stands
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPath(c.in, cwd), c.want) << fs::path(c.in).string();
  }
  EXPECT_EQ(FolderPath(L"./run1", LR"(\\server\share\top)"), LR"(\\?\UNC\server\share\top\run1\)");
  EXPECT_EQ(FolderPath(L"./run1", LR"(\\?\C:\long)"), LR"(\\?\C:\long\run1\)");
}

TEST(ConsoleTextTest, Utf8BecomesUtf16AndAnythingElseTheReplacementCharacter) {
  struct Case {
    std::string_view in;
    std::wstring want;
  } cases[] = {
      {"gene\tclusterDist\n", L"gene\tclusterDist\n"},
      {"patient-\xC3\xA9", L"patient-\u00E9"},
      {"\xE5\x9F\xBA\xE5\x9B\xA0", L"\u57FA\u56E0"},
      {"\xF0\x9F\xA7\xAC", L"\U0001F9EC"},  // past the BMP: a surrogate pair
      {"a\0b"sv, std::wstring(L"a\0b", 3)},
      {"\x80", L"\uFFFD"},      // a lone continuation byte
      {"x\xFFy", L"x\uFFFDy"},  // a byte that is never UTF-8
      {"\xE5\x9F", L"\uFFFD"},  // a sequence cut off at the end
      {"\xE5\x9F"
       "a",
       L"\uFFFDa"},                                       // ... or by an ASCII byte
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // an overlong form
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleText(c.in), c.want) << c.in;
}

TEST(DecodeUtf8Test, TakesOneSequenceOrItsMaximalIllFormedPart) {
  struct Case {
    std::string_view in;
    size_t used;
    char32_t cp;
  } cases[] = {
      {"a", 1, U'a'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},  // the least and the most of each length
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},  // the last before the surrogates
      {"\xEE\x80\x80", 3, 0xE000},  // the first after them
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBFtail", 4, 0x10FFFF},
      {"\x80", 1, 0xFFFD},              // a stray continuation byte
      {"\xC0\x80", 1, 0xFFFD},          // overlong: C0 and C1 never lead
      {"\xE0\x80\x80", 1, 0xFFFD},      // overlong three-byte form
      {"\xF0\x80\x80\x80", 1, 0xFFFD},  // overlong four-byte form
      {"\xED\xA0\x80", 1, 0xFFFD},      // a surrogate
      {"\xF4\x90\x80\x80", 1, 0xFFFD},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 1, 0xFFFD},  // a lead past U+10FFFF
      {"\xFF", 1, 0xFFFD},
      {"\xE5\x9F", 2, 0xFFFD},  // cut off by the end...
      {"\xF0\x9F\xA7", 3, 0xFFFD},
      {"\xE5\x9F"
       "a",
       2, 0xFFFD},  // ... or by a byte that does not continue it
      {"\xF0\x9F\xA7\xC3", 3, 0xFFFD},
  };
  for (const Case& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(c.in, cp), c.used) << c.in;
    EXPECT_EQ(cp, c.cp) << c.in;
  }
}

TEST(Wtf8Test, EveryUtf16NameComesBackAsItWent) {
  struct Case {
    std::wstring wide;
    std::string_view bytes;
  } cases[] = {
      {L"liverA", "liverA"},
      {L"patient-\u00E9", "patient-\xC3\xA9"},
      {L"\U0001F9EC", "\xF0\x9F\xA7\xAC"},  // a pair is one code point
      {std::wstring(1, wchar_t(0xD800)), "\xED\xA0\x80"},
      {std::wstring(1, wchar_t(0xDFFF)), "\xED\xBF\xBF"},
      {wchar_t(0xDBFF) + std::wstring(L"a_1000_SEGs.txt"),
       "\xED\xAF\xBF"
       "a_1000_SEGs.txt"},
      {L"a_1000_SEGs.txt" + std::wstring(1, wchar_t(0xDC00)), "a_1000_SEGs.txt\xED\xB0\x80"},
      {L"a" + std::wstring(1, wchar_t(0xDC00)) + L"b",
       "a\xED\xB0\x80"
       "b"},
      // A low half before a high one pairs with nothing.
      {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
      {std::wstring{wchar_t(0xD800), wchar_t(0xD800), wchar_t(0xDC00)},
       "\xED\xA0\x80\xF0\x90\x80\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(c.wide), c.bytes) << c.bytes;
    std::wstring back;
    EXPECT_TRUE(Widen(c.bytes, back)) << c.bytes;
    EXPECT_EQ(back, c.wide) << c.bytes;
  }
}

TEST(Wtf8Test, BytesThatNoNameSpellsAreRefused) {
  const std::string_view cases[] = {
      "a\0b"sv,
      "\xFF",
      "\xC0\xAF",                  // overlong
      "\xED\xA0",                  // a surrogate cut short
      "\xED\xA0\x80\xED\xB0\x80",  // a pair spelt as its halves: U+10000 is F0 90 80 80
  };
  for (const std::string_view bytes : cases) {
    std::wstring wide;
    EXPECT_FALSE(Widen(bytes, wide)) << bytes;
  }
}

// Files named as the old DOS devices are, before a dot, made by their
// long-form paths, which the system takes as they are.
class DeviceNameTest : public TempDirTest {
 protected:
  std::wstring LongForm(std::string_view rel) {
    std::wstring path = LR"(\\?\)" + root.wstring() + L"\\" + Utf8Path(rel).wstring();
    std::replace(path.begin() + 4, path.end(), L'/', L'\\');
    return path;
  }
  void MakeDirs(std::string_view rel) {
    for (size_t at = rel.find('/');; at = rel.find('/', at + 1)) {
      CreateDirectoryW(LongForm(rel.substr(0, at)).c_str(), nullptr);
      if (at == std::string_view::npos) return;
    }
  }
  void WriteFile(std::string_view rel, std::string_view bytes) {
    const HANDLE h = CreateFileW(LongForm(rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << rel;
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size()) << rel;
  }
};

TEST_F(DeviceNameTest, EveryListedFileIsReadWhateverItsNameSaysToWin32) {
  // Names differ in more than letter case, which this host disregards.
  const std::string_view labels[] = {"nul.x",  "NUL.y",  "con.x", "aux.x",   "com1.x",
                                     "COM9.x", "lpt1.x", "prn.x", "conin$.x"};
  // Under a short path, and under one past the old limit of 260 characters.
  const std::string deep = std::string(130, 'd') + "/" + std::string(130, 'e') + "/run";
  for (const std::string& dir : {std::string("run"), deep}) {
    MakeDirs(dir);
    std::map<std::string, std::string> rows = {{"A", "A\t1\ta:x\n"}};
    WriteFile(dir + "/a_1000_SEGs.txt", "A\tx\n");
    for (const std::string_view label : labels) {
      const std::string gene = "g-" + std::string(label);
      WriteFile(dir + "/" + std::string(label) + "_1000_SEGs.txt", gene + "\ty\n");
      rows[gene] = gene + "\t1\t" + std::string(label) + ":y\n";
    }
    std::string want = "gene\tclusterDist\tclusters\n";
    for (const auto& [gene, row] : rows) want += row;
    // A device read as a file may wait for ever: the run has a time limit.
    RunOptions options;
    options.timeoutSeconds = 30;
    const Outcome o = RunBinary({dir}, options);
    EXPECT_FALSE(o.timedOut) << dir.size();
    EXPECT_EQ(o.status, 0) << dir.size();
    EXPECT_EQ(o.out, want) << dir.size();
  }
}

// Folders whose names Win32 would read otherwise: a device's name, with or
// without an extension, and a trailing space or dot, which Win32 trims. Each
// is listed and read as itself, as on every other host, and "run1 " never
// reads the files of "run1" beside it.
TEST_F(DeviceNameTest, EveryFolderIsTheOneNamedWhateverItsNameSaysToWin32) {
  const std::string_view folders[] = {"aux", "con.d", "nul.x", "COM1", "lpt1.run",
                                      "sp ", "dot.",  "run1",  "run1 "};
  for (const std::string_view folder : folders) {
    MakeDirs(std::string(folder));
    WriteFile(std::string(folder) + "/a_1000_SEGs.txt", "G-" + std::string(folder) + "\tx\n");
  }
  for (const std::string_view folder : folders) {
    RunOptions options;
    options.timeoutSeconds = 30;
    const Outcome o = RunBinary({std::string(folder)}, options);
    EXPECT_FALSE(o.timedOut) << folder;
    EXPECT_EQ(o.status, 0) << folder;
    EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\nG-" + std::string(folder) + "\t1\ta:x\n")
        << "[" << folder << "]";
  }
}

// The version resource and the manifest, read back out of the built program
// the way Windows reads them.
TEST(ExecutableTest, CarriesItsVersionAndManifest) {
  const std::wstring exe = fs::path(SEGMERGE_BINARY).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  const auto value = [&](const wchar_t* name) {
    void* text = nullptr;
    UINT len = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &text, &len) || len == 0) return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(text), len - 1);
  };
  EXPECT_EQ(value(L"FileVersion"), fs::path(SEGMERGE_VERSION).wstring());
  EXPECT_EQ(value(L"ProductVersion"), fs::path(SEGMERGE_VERSION).wstring());
  EXPECT_EQ(value(L"ProductName"), L"segmerge");
  EXPECT_NE(value(L"FileDescription"), L"");

  const HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  const std::string manifest(bytes, SizeofResource(module, found));
  FreeLibrary(module);
  EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker")"), std::string::npos);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos);
}

}  // namespace
}  // namespace segmerge::host::windows
