/*
 * Checks the fixed application settings and several small helpers: the built app context, which
 * operations each window label's page may invoke, semantic version parsing and ordering, lossy
 * UTF-8 repair, and a device id derived from a machine-id file. Each test calls its function
 * directly with literal inputs and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/semver.h"
#include "shell/logic/app_config.h"
#include "shell/logic/device_id.h"
#include "shell/logic/text.h"

using namespace dovira;

TEST(AppContext, FixedConfiguration) {
  AppContext c = build_app_context();
  EXPECT_EQ(c.identifier, "id.dovira.app");
  EXPECT_EQ(c.identifier.size(), 13u);
  EXPECT_EQ(c.version.str(), "1.0.0");
  ASSERT_NE(c.window_template("main"), nullptr);
  EXPECT_EQ(c.window_template("main")->page, "boot.html");
  EXPECT_EQ(c.window_template("w1"), nullptr);
  EXPECT_EQ(c.icon_rgba.size(), 4096u);
}

TEST(PermissionSet, WindowChangesAndOpener) {
  struct Case {
    const char* label;
    const char* op;
    const char* url;
    bool allowed;
  } cases[] = {
      {"main", "plugin:window|set_title", "", true},
      {"sticky-1", "plugin:window|set_always_on_top", "", true},
      {"sticky-1", "plugin:window|start_dragging", "", true},
      {"sticky-1", "plugin:window|start_resize_dragging", "", true},
      {"w3", "plugin:window|destroy", "", true},
      {"main", "plugin:window|set_size", "", false},
      {"main", "plugin:dialog|open", "", false},
      {"main", "plugin:opener|open_url", "https://example.org", true},
      {"main", "plugin:opener|open_url", "mailto:a@b.c", true},
      {"main", "plugin:opener|open_url", "tel:+62", true},
      {"main", "plugin:opener|open_url", "file:///etc/passwd", false},
      {"main", "plugin:opener|open_url", "javascript:alert(1)", false},
      {"main", "plugin:opener|open_url", "HTTP://x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(page_may_call(c.label, c.op, c.url), c.allowed) << c.op << " " << c.url;
}

// The list is checked pairwise, so each entry must sort below the next: numeric prerelease fields
// compare as numbers (beta.2 before beta.11), a release sorts after its prereleases, and build
// metadata after "+" is ignored for equality but kept by str().
TEST(SemVer, ParseAndOrder) {
  EXPECT_FALSE(SemVer::parse("1.0"));
  EXPECT_FALSE(SemVer::parse("01.0.0"));
  EXPECT_FALSE(SemVer::parse("1.0.0-"));
  ASSERT_TRUE(SemVer::parse("2.6.0"));
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.6.0", "2.10.0"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i)
    EXPECT_LT(*SemVer::parse(ordered[i]), *SemVer::parse(ordered[i + 1])) << ordered[i];
  EXPECT_EQ(*SemVer::parse("1.0.0+abc"), *SemVer::parse("1.0.0"));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+b5")->str(), "1.2.3-rc.1+b5");
}

// A truncated sequence yields a single replacement character, while an overlong form and an
// encoded surrogate yield one per byte, two and three respectively.
TEST(Text, Utf8Lossy) {
  EXPECT_EQ(utf8_lossy("abc"), "abc");
  EXPECT_EQ(utf8_lossy("\xE2\x82\xAC"), "\xE2\x82\xAC");
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The id is the same for the same file, 32 characters long and never contains the raw machine id
// text; once the file is removed the result is empty.
TEST(DeviceId, StableAndEmptyWithoutMachineId) {
  auto path = std::filesystem::temp_directory_path() / "dovira-machine-id";
  std::ofstream(path) << "0123456789abcdef0123456789abcdef\n";
  std::string a = compute_device_id(path), b = compute_device_id(path);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find("0123456789abcdef"), std::string::npos);
  std::filesystem::remove(path);
  EXPECT_EQ(compute_device_id(path), "");
}
