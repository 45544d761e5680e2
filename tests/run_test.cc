#include "run.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "host.h"
#include "test_util.h"

namespace segmerge {
namespace {

using testing::TempDirTest;

constexpr std::string_view kHeader = "gene\tclusterDist\tclusters\n";

class RunTest : public TempDirTest {
 protected:
  int RunWith(std::vector<std::string> args) {
    out.clear();
    notice.clear();
    writes = 0;
    auto toOut = [this](std::string_view line) {
      if (++writes == outOfMemoryAtWrite) runOutOfMemory();
      out.append(line);
      return !failWrites;
    };
    auto toNotice = [this](std::string_view line) {
      notice.append(line);
      return true;
    };
    return UnlessOutOfMemory([&] { return segmerge::Run(args, toOut, toNotice, launch); },
                             toNotice);
  }

  // Stands in for the host: the console facts it reports, and how often the
  // run asked for them and waited.
  host::ConsoleFacts facts;
  int probes = 0, waits = 0;
  LaunchHost launch{
      .probeConsole = [this] { return ++probes, facts; },
      .programPath = [] { return std::string(R"(C:\Users\r\Downloads\segmerge.exe)"); },
      .waitForEnter = [this] { ++waits; },
  };

  std::string out, notice;
  int writes = 0;
  bool failWrites = false;
  int outOfMemoryAtWrite = 0;  // memory runs out as this write's line is formed
  void (*runOutOfMemory)() = [] { throw std::bad_alloc(); };
};

TEST_F(RunTest, MergesADirectory) {
  Write("run1/liverA_1000_SEGs.txt", "GENE\tcluster\nTP53\t3\nMYC\t1\nTP53\t4\n");
  Write("run1/liverB_1000_SEGs.txt", "GENE\tcluster\r\nMYC\t2\r\n");
  Write("run1/readme.txt", "TP53\t9\n");
  EXPECT_EQ(RunWith({"run1", "ignored", "also ignored"}), kExitOk);
  EXPECT_EQ(out, std::string(kHeader) + "MYC\t2\tliverA:1|liverB:2\nTP53\t2\tliverA:3|liverA:4\n");
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(notice, "");
}

TEST_F(RunTest, DirectoryWithoutSegFilesGivesHeaderAlone) {
  MakeDir("empty");
  Write("blank/a_1000_SEGs.txt", "\n\r\n");
  for (const char* dir : {"empty", "blank"}) {
    EXPECT_EQ(RunWith({dir}), kExitOk) << dir;
    EXPECT_EQ(out, kHeader) << dir;
  }
}

TEST_F(RunTest, MissingArgumentGivesUsage) {
  EXPECT_EQ(RunWith({}), kExitUsage);
  EXPECT_EQ(out, "usage: segmerge DIRECTORY\n");
  EXPECT_EQ(waits, 0);
}

TEST_F(RunTest, DoubleClickedItExplainsItselfAndWaitsForEnter) {
  facts = {true, true, true};
  EXPECT_EQ(RunWith({}), kExitUsage);
  EXPECT_EQ(waits, 1);
  ASSERT_TRUE(out.starts_with("usage: segmerge DIRECTORY\n")) << out;
  EXPECT_NE(out.find("command-line program"), std::string::npos) << out;
  EXPECT_NE(out.find("type cmd"), std::string::npos) << out;
  EXPECT_NE(out.find("Open in Terminal"), std::string::npos) << out;
  EXPECT_NE(out.find("\n       \"C:\\Users\\r\\Downloads\\segmerge.exe\" run1 > table.tsv\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("Press Enter to close this window.\n")) << out;

  // With a directory it runs as always, whatever the console, and never waits.
  MakeDir("d");
  EXPECT_EQ(RunWith({"d"}), kExitOk);
  EXPECT_EQ(out, kHeader);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(probes, 1);
}

TEST_F(RunTest, UnlistableDirectoryGivesListingFailureAlone) {
  Write("plain", "TP53\t1\n");
  for (const char* dir : {"missing", "plain"}) {
    EXPECT_EQ(RunWith({dir}), kExitFailed) << dir;
    EXPECT_EQ(out, "Error happened in the file listing step!\n") << dir;
  }
}

TEST_F(RunTest, AbsoluteArgumentIsStillTakenRelative) {
  Write("run1/a_1000_SEGs.txt", "TP53\t1\n");
  // "./" + "/abs/path" names nothing under the working directory...
  EXPECT_EQ(RunWith({root.string() + "/run1"}), kExitFailed);
  EXPECT_EQ(out, "Error happened in the file listing step!\n");
  // ...unless that directory exists below it.
  const std::string abs = "/nested/run1";
  Write("." + abs + "/b_1000_SEGs.txt", "TP53\t2\n");
  EXPECT_EQ(RunWith({abs}), kExitOk);
  EXPECT_EQ(out, std::string(kHeader) + "TP53\t1\tb:2\n");
}

TEST_F(RunTest, EmptyArgumentListsTheWorkingDirectory) {
  Write("here_1000_SEGs.txt", "TP53\t1\n");
  EXPECT_EQ(RunWith({""}), kExitOk);
  EXPECT_EQ(out, std::string(kHeader) + "TP53\t1\there:1\n");
}

TEST_F(RunTest, UnopenableFileEndsTheRunWithItsLineAlone) {
  for (const char* name : {"s1", "s2", "s4", "s5"}) {
    Write(std::string("d/") + name + "_1000_SEGs.txt", "TP53\t1\n");
  }
  SEGMERGE_LINK_OR_SKIP("nowhere", "d/s3_1000_SEGs.txt");
  EXPECT_EQ(RunWith({"d"}), kExitFailed);
  EXPECT_EQ(out, "Cannot open ./d" + std::string(host::PthSep) + "s3_1000_SEGs.txt!\n");
  EXPECT_EQ(writes, 1);
}

#ifndef _WIN32  // Windows names are UTF-16: these bytes cannot name a file there
TEST_F(RunTest, OpenFailureLineKeepsOddBytesOfThePath) {
  const std::string name = "%s%n\xFF_1000_SEGs.txt";
  SEGMERGE_NAME_OR_SKIP(name);
  MakeDir("d/" + name);
  SEGMERGE_LINK_OR_SKIP(name, "d/a" + name);  // a link to a directory cannot be read as a file
  EXPECT_EQ(RunWith({"d"}), kExitFailed);
  EXPECT_EQ(out, "Cannot open ./d" + std::string(host::PthSep) + "a" + name + "!\n");
}

#endif

#ifdef __linux__
TEST_F(RunTest, ReadFailureEndsTheRunWithItsLineAlone) {
  Write("d/a_1000_SEGs.txt", "TP53\t1\n");
  SEGMERGE_LINK_OR_SKIP("/proc/self/mem", "d/b_1000_SEGs.txt");
  EXPECT_EQ(RunWith({"d"}), kExitFailed);
  EXPECT_EQ(out, "Cannot read ./d/b_1000_SEGs.txt!\n");
}
#endif

TEST_F(RunTest, FailedWriteOfTheTableIsNotSuccess) {
  Write("d/a_1000_SEGs.txt", "TP53\t1\nMYC\t2\n");
  failWrites = true;
  EXPECT_EQ(RunWith({"d"}), kExitFailed);
  EXPECT_EQ(writes, 3);  // every row is still tried
  EXPECT_EQ(notice, "segmerge: cannot write standard output\n");
}

// Memory running out as the allocators say it, and as a string or vector
// asked to grow past the most it can ever hold says it.
TEST_F(RunTest, MemoryRunningOutEndsTheRunWithTheNotice) {
  Write("d/a_1000_SEGs.txt", "TP53\t1\nMYC\t2\nABL1\t3\n");
  for (void (*throws)() : {+[] { throw std::bad_alloc(); },
                           +[] { std::string().resize(std::string().max_size() + 1); }}) {
    runOutOfMemory = throws;
    outOfMemoryAtWrite = 3;
    EXPECT_EQ(RunWith({"d"}), kExitFailed);
    // The rows already written stay; no row is written after.
    EXPECT_EQ(out, std::string(kHeader) + "ABL1\t1\ta:3\n");
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(notice, "segmerge: out of memory\n");
  }
}

}  // namespace
}  // namespace segmerge
