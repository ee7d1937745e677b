/*
 * Exercises write_atomic, write_document, read_text, read_bytes and os_error_text against real
 * files in a folder under the system temp directory. The WriteAtomic fixture names that folder
 * from the process id and the test name, and wipes it first so that leftovers from an earlier run
 * cannot interfere. Success is signalled by a falsy return, and failure by an error string ending
 * in "(os error N)". Most tests end by counting folder entries, so any temporary file left behind
 * shows up as an extra entry.
 */
#include "shell/logic/write_atomic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace dovira;

namespace {

// Reads the whole file as raw bytes, so embedded NULs survive the comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WriteAtomic : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dovira-wa-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    ::chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
  // Counts only the direct children of dir without recursing, so a nested folder counts as one
  // entry.
  size_t entries() const { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
  fs::path dir;
};

}  // namespace

TEST_F(WriteAtomic, CreatesMissingFoldersAndReplacesContent) {
  fs::path target = dir / "a" / "b" / "state.json";
  ASSERT_FALSE(write_atomic(target, "first"));
  EXPECT_EQ(slurp(target), "first");
  // The explicit length keeps the embedded NUL and the byte after it, which the literal alone
  // would cut off.
  ASSERT_FALSE(write_atomic(target, std::string("second\0x", 8)));
  EXPECT_EQ(slurp(target), std::string("second\0x", 8));
  ASSERT_FALSE(write_atomic(target, ""));
  EXPECT_EQ(slurp(target), "");
  // After three writes only state.json is in the folder, so no temporary survived.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a" / "b"), fs::directory_iterator()), 1);
}

TEST_F(WriteAtomic, NeverTouchesAUsersFileNamedLikeTheOldTemporary) {
  // A temporary named by swapping the extension would collide with this file; the test checks that
  // it keeps its bytes and that exactly two entries remain.
  std::ofstream(dir / "report.tmp") << "the user's own notes";
  ASSERT_FALSE(write_atomic(dir / "report.docx", "document"));
  EXPECT_EQ(slurp(dir / "report.tmp"), "the user's own notes");
  EXPECT_EQ(slurp(dir / "report.docx"), "document");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(WriteAtomic, KeepsTheModeOfAnExistingFile) {
  fs::path target = dir / "secret.docx";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0600);
  ASSERT_FALSE(write_atomic(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ::chmod(target.c_str(), 0640);
  ASSERT_FALSE(write_atomic(target, "newer"));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(WriteAtomic, NewFileGetsTheProcessDefaultMode) {
  // With umask 022 the expected mode is 0666 & ~022 = 0644. The old mask is restored right after
  // so other tests are unaffected.
  mode_t mask = ::umask(022);
  ASSERT_FALSE(write_atomic(dir / "fresh.json", "{}"));
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "fresh.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(WriteAtomic, FailureLeavesTargetAndNoLitter) {
  // Root bypasses the read-only folder, so the write would succeed and the check would be
  // meaningless.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::path target = dir / "doc.docx";
  std::ofstream(target) << "old";
  ::chmod(dir.c_str(), 0555);
  auto error = write_atomic(target, "new");
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Permission denied (os error 13)");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WriteAtomic, FailedRenameRemovesTheTemporaryFile) {
  // A folder in the target's place makes the final rename fail after all bytes were written.
  fs::create_directories(dir / "taken.docx" / "inside");
  auto error = write_atomic(dir / "taken.docx", "new");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Is a directory (os error 21)");
  // The folder in the target's place is untouched, and the single remaining entry shows that the
  // written temporary was deleted.
  EXPECT_TRUE(fs::is_directory(dir / "taken.docx" / "inside"));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WriteAtomic, ParentThatIsAFileFails) {
  std::ofstream(dir / "file") << "x";
  auto error = write_atomic(dir / "file" / "x.json", "{}");
  ASSERT_TRUE(error);
  // Only the "(os error " form is required here, not a particular message.
  EXPECT_NE(error->find("(os error "), std::string::npos);
}

TEST_F(WriteAtomic, ConcurrentWritersNeverMixBytes) {
  fs::path target = dir / "shared.docx";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes 256 KiB of its own letter, so a mixed result would show two letters.
      std::string bytes(256 * 1024, static_cast<char>('a' + t));
      for (int i = 0; i < 20; ++i) ASSERT_FALSE(write_atomic(target, bytes));
    });
  for (auto& th : threads) th.join();
  std::string out = slurp(target);
  ASSERT_EQ(out.size(), 256u * 1024);
  // Every byte must equal the first, so the file came whole from one writer.
  EXPECT_EQ(out.find_first_not_of(out[0]), std::string::npos);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WriteAtomic, KilledWriterLeavesOldOrNewContent) {
  // A child writes 2 MB generations over and over and is killed at a random moment.
  fs::path target = dir / "killed.docx";
  const size_t size = 2 * 1024 * 1024;
  ASSERT_FALSE(write_atomic(target, std::string(size, 'A')));
  size_t litter = 0;
  for (int round = 0; round < 10; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child never leaves this loop and only ends by SIGKILL, so it never runs the test code
      // that follows.
      for (int g = 0;; ++g) write_atomic(target, std::string(size, static_cast<char>('B' + g % 20)));
    }
    ::usleep(2000 + (round * 7919) % 30000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::string out = slurp(target);
    ASSERT_EQ(out.size(), size) << "round " << round;
    EXPECT_EQ(out.find_first_not_of(out[0]), std::string::npos) << "round " << round;
    // Every entry other than the target counts as litter and is then deleted, so each round starts
    // with one entry.
    litter += entries() - 1;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path() != target) fs::remove(e.path());
  }
  // The bytes are written into an unnamed file, so a kill almost never leaves a temporary behind
  // (only in the instant between naming it and the rename).
  EXPECT_LE(litter, 1u);
}

TEST(ReadText, RefusesInvalidUtf8) {
  fs::path p = fs::temp_directory_path() / ("dovira-rt-" + std::to_string(::getpid()));
  std::ofstream(p, std::ios::binary) << "ok \xC3\xA9";
  EXPECT_EQ(*read_text(p), "ok \xC3\xA9");
  // Reopening truncates the file, so it now holds only these bytes, which end in a lead byte with
  // no continuation.
  std::ofstream(p, std::ios::binary) << "bad \xC3";
  EXPECT_FALSE(read_text(p));
  fs::remove(p);
  EXPECT_FALSE(read_text(p));
  std::string error;
  // read_bytes reports the failure through the out-parameter as well as through its return value.
  EXPECT_FALSE(read_bytes(p, &error));
  EXPECT_EQ(error, "No such file or directory (os error 2)");
}

TEST(OsErrorText, Form) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

TEST_F(WriteAtomic, DocumentThroughSymbolicLinksReachesTheirTarget) {
  fs::create_directories(dir / "real");
  fs::path target = dir / "real" / "report.docx";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  // A relative link to an absolute link to the file.
  fs::create_symlink(target, dir / "abs.docx");
  // The relative link resolves inside dir to abs.docx, which points at the real file, giving a
  // chain of two steps.
  fs::create_symlink("abs.docx", dir / "rel.docx");
  struct Case {
    const char* via;
    const char* bytes;
  } cases[] = {{"abs.docx", "through an absolute link"}, {"rel.docx", "through a chain of two links"}};
  for (const auto& c : cases) {
    ASSERT_FALSE(write_document(dir / c.via, c.bytes)) << c.via;
    EXPECT_EQ(slurp(target), c.bytes) << c.via;
    // The write must land in the file the links reach. The link itself must stay a link, and mode
    // 0640 must survive.
    EXPECT_TRUE(fs::is_symlink(dir / c.via)) << c.via << " stays a link";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0640));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1) << "no litter";
  // A dangling link names the file to create; a loop of links is refused.
  fs::create_symlink(dir / "real" / "new.docx", dir / "dangling.docx");
  ASSERT_FALSE(write_document(dir / "dangling.docx", "created"));
  EXPECT_EQ(slurp(dir / "real" / "new.docx"), "created");
  fs::create_symlink("loop-b.docx", dir / "loop-a.docx");
  fs::create_symlink("loop-a.docx", dir / "loop-b.docx");
  auto error = write_document(dir / "loop-a.docx", "x");
  ASSERT_TRUE(error);
  // Only the error number is checked, not its wording.
  EXPECT_NE(error->find("os error 40"), std::string::npos) << *error;
}

TEST_F(WriteAtomic, DocumentWithHardLinksIsRewrittenInPlace) {
  fs::path a = dir / "a.docx", b = dir / "b.docx";
  std::ofstream(a) << "a much longer old content";
  fs::create_hard_link(a, b);
  struct stat before {};
  ASSERT_EQ(::stat(a.c_str(), &before), 0);
  // The new contents are shorter than, longer than, and empty compared with the old, so rewriting
  // in place must both truncate and grow the file.
  for (const char* bytes : {"short", "a new content longer than the old one", ""}) {
    ASSERT_FALSE(write_document(a, bytes));
    EXPECT_EQ(slurp(a), bytes);
    EXPECT_EQ(slurp(b), bytes) << "the other name sees the new content";
  }
  struct stat st {};
  ::stat(a.c_str(), &st);
  // The unchanged inode and a link count of 2 show the file was rewritten rather than replaced by
  // a rename, which would split the two names.
  EXPECT_EQ(st.st_ino, before.st_ino);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(entries(), 2u) << "the copy of the old content is gone";
}

TEST_F(WriteAtomic, DocumentNeverCreatesFolders) {
  // Unlike write_atomic, write_document treats a missing parent folder as an error and does not
  // create it.
  auto error = write_document(dir / "gone" / "a.docx", "x");
  ASSERT_TRUE(error);
  EXPECT_FALSE(fs::exists(dir / "gone"));
}
