/*
 * Checks the Exec quoting and text of the login autostart entry, switching autostart on and off
 * under a scratch folder, and that the worker pool keeps taking tasks while earlier ones block.
 */
#include "shell/logic/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "shell/logic/worker_pool.h"

namespace fs = std::filesystem;
using namespace dovira;

TEST(Autostart, ExecArgumentQuoting) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/dovira", R"("/usr/bin/dovira")"},
      {"/opt/My Apps/dovira", R"("/opt/My Apps/dovira")"},
      {"/opt/a\"b/dovira", R"("/opt/a\\"b/dovira")"},
      {"/opt/$HOME/`x`/dovira", R"("/opt/\\$HOME/\\`x\\`/dovira")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/100%/dovira", R"("/opt/100%%/dovira")"},
      {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
  };
  // The expected texts are raw strings. Each quote, dollar, backtick and backslash gets a
  // backslash for Exec quoting, then every backslash is doubled by the entry's string escaping. So
  // a quote ends as \\" and a backslash as \\\\. A % is doubled, and a newline becomes the two
  // characters \n.
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_arg(c.path), c.exec) << c.path;
}

TEST(Autostart, EntryLaunchesHidden) {
  std::string text = autostart_entry_text("/opt/My Apps/dovira");
  // rfind from position 0 can only match at the start, so this checks the text begins with the
  // group header.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/dovira\" --hidden\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Dovira\n"), std::string::npos);
}

TEST(Autostart, SetAndGet) {
  // A per-process folder stands for the configuration home, and the entry lands in its autostart
  // subfolder. remove_all first clears what an earlier run with the same process id left.
  fs::path home = fs::temp_directory_path() / ("dovira-as-" + std::to_string(::getpid()));
  fs::remove_all(home);
  EXPECT_FALSE(autostart_enabled(home));
  ASSERT_FALSE(set_autostart(home, "/usr/bin/dovira", true));
  EXPECT_TRUE(autostart_enabled(home));
  EXPECT_TRUE(fs::exists(home / "autostart" / "dovira.desktop"));
  ASSERT_FALSE(set_autostart(home, "/usr/bin/dovira", false));
  EXPECT_FALSE(autostart_enabled(home));
  ASSERT_FALSE(set_autostart(home, "/usr/bin/dovira", false));  // already off
  // A regular file given as the home makes the autostart folder impossible to create, so the
  // answer must be an error in os_error_text form.
  std::ofstream(home / "blocker") << "x";
  auto error = set_autostart(home / "blocker", "/usr/bin/dovira", true);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("(os error "), std::string::npos);
  fs::remove_all(home);
}

TEST(WorkerPool, LongTasksDoNotHoldUpOthers) {
  // Six tasks block until release. With min 2 and max 16, no worker is idle when the seventh is
  // submitted, so a new thread is started for it, and it must run within 200 × 10 ms = 2 s.
  WorkerPool pool(2, 16);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  int done = 0;
  // Six tasks that wait (like open dialogs), then one that must still run.
  for (int i = 0; i < 6; ++i)
    pool.submit([&] {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release; });
    });
  std::atomic<bool> ran{false};
  pool.submit([&] { ran = true; });
  for (int i = 0; i < 200 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ran.load());
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Once released, ten more tasks must all finish within another 2 s. done is counted under m, the
  // same mutex the blocked tasks waited on.
  for (int i = 0; i < 10; ++i) pool.submit([&] { std::lock_guard lock(m); ++done; });
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(m);
      if (done == 10) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(m);
  EXPECT_EQ(done, 10);
}
