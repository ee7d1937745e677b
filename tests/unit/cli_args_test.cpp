/*
 * Checks how command-line arguments become a list of document paths: percent decoding of path
 * text, keeping only existing regular files relative to a working folder, resolving links and dots
 * afterwards, and spotting the hidden flag. The CliDocuments fixture builds a private folder per
 * process holding three files, a subfolder and a symlink, so each test starts from the same disk
 * state and removes it afterwards.
 */
#include "shell/logic/cli_args.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace dovira;

// A percent sign is decoded only when two hex digits of either case follow; lone or malformed
// escapes stay as written, and decoded bytes that are not valid UTF-8 become the replacement
// character, as "%ff" shows.
TEST(PercentDecodePath, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/home/a%20b.docx", "/home/a b.docx"},
      {"/tmp/100%.txt", "/tmp/100%.txt"},
      {"/tmp/%e2%82%ac.txt", "/tmp/\xE2\x82\xAC.txt"},
      {"/tmp/%E2%82%AC.txt", "/tmp/\xE2\x82\xAC.txt"},
      {"/tmp/%ff.txt", "/tmp/\xEF\xBF\xBD.txt"},
      {"/tmp/%2", "/tmp/%2"},
      {"%", "%"},
      {"%4g%41", "%4gA"},
      {"%%41", "%A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_path(c.in), c.out) << c.in;
}

class CliDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and remove_all first clears anything left by a run
    // that stopped before TearDown.
    dir = fs::temp_directory_path() / ("dovira-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    for (const char* name : {"a.docx", "b c.xlsx", "d.pptx"}) std::ofstream(dir / name) << "x";
    fs::create_symlink(dir / "a.docx", dir / "link.docx");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(CliDocuments, KeepsExistingRegularFilesInOrder) {
  // The first argument is the program path and is skipped; flags, the missing file, the folder and
  // the empty string are dropped, relative names resolve against dir and the file URL is percent
  // decoded, leaving three documents in argument order.
  std::vector<std::string> args = {"/usr/bin/dovira", "--hidden", "d.pptx", "-x", "missing.docx", "folder", "",
                                   "file://" + (dir / "b%20c.xlsx").string(), (dir / "a.docx").string()};
  auto docs = collect_cli_documents(args, dir);
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0], dir / "d.pptx");
  EXPECT_EQ(docs[1], dir / "b c.xlsx");
  EXPECT_EQ(docs[2], dir / "a.docx");
}

TEST_F(CliDocuments, ProgramPathIsNeverADocument) {
  auto docs = collect_cli_documents({(dir / "a.docx").string()}, dir);
  EXPECT_TRUE(docs.empty());
}

// Nothing absolute follows the scheme, so the URL names no document even though a.docx exists in
// the working folder.
TEST_F(CliDocuments, FileUrlIsNotJoinedToWorkingDirectory) {
  auto docs = collect_cli_documents({"p", "file://a.docx"}, dir);
  EXPECT_TRUE(docs.empty());
}

TEST_F(CliDocuments, FileUrlHoldingANulIsDropped) {
  // Read as C text the path would end before the NUL and name a.docx.
  auto docs = collect_cli_documents({"p", "file://" + (dir / "a.docx").string() + "%00.pdf"}, dir);
  EXPECT_TRUE(docs.empty());
}

TEST_F(CliDocuments, CanonicalResolvesLinksAndDots) {
  auto docs = canonical_documents(collect_cli_documents({"p", "link.docx", "folder/../d.pptx"}, dir));
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0], fs::canonical(dir / "a.docx"));
  EXPECT_EQ(docs[1], fs::canonical(dir / "d.pptx"));
}

TEST(HiddenFlag, OnlyTheExactText) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  } cases[] = {
      {{"dovira", "--hidden"}, true},
      {{"--hidden"}, true},
      {{"dovira", "-hidden"}, false},
      {{"dovira", "--HIDDEN"}, false},
      {{"dovira", "--hidden=1"}, false},
      {{"dovira", "a.docx"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_hidden_flag(c.args), c.hidden) << c.args.back();
}
