/*
 * Checks how an asset table maps request paths to entries, that the built-in table's compressed
 * pages inflate to their text, that a broken Brotli stream inflates to nothing, and the MIME type
 * given to a path.
 */
#include "shell/logic/assets.h"

#include <gtest/gtest.h>

using namespace dovira;

namespace {
const unsigned char kIndex[] = "INDEX";
const unsigned char kBoot[] = "BOOT";
const unsigned char kDocs[] = "DOCS";
// The sizes are byte counts without the literal's closing NUL ("INDEX" is 5), and false marks each
// entry as not compressed, unlike the built-in index.html checked below.
const AssetEntry kEntries[] = {
    {"/index.html", kIndex, 5, false},
    {"/boot.html", kBoot, 4, false},
    {"/docs/index.html", kDocs, 4, false},
};
}  // namespace

TEST(Assets, LookupRules) {
  AssetTable table(kEntries);
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},         {"", "/index.html"},           {"/boot", "/boot.html"},
      {"/boot.html", "/boot.html"}, {"/boot.html/", "/boot.html"}, {"/nothing", "/index.html"},
      {"/docs", "/docs/index.html"}, {"/docs/", "/docs/index.html"},
  };
  // Traced through the cases: "" and "/" give the index, "/boot" gains ".html", a trailing slash
  // is dropped, "/docs" reaches the folder's index.html, and an unknown path falls back to
  // /index.html instead of failing.
  for (const auto& c : cases) {
    const AssetEntry* e = table.resolve(c.path);
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_STREQ(e->key, c.key) << c.path;
  }
}

TEST(Assets, BuiltinAssetsInflate) {
  auto table = AssetTable::builtin();
  auto version = table.load("/VERSION");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, "2.6.0\n");
  auto index = table.load("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->substr(0, 16), "<!DOCTYPE html>\n");
  auto boot = table.load("/boot");
  ASSERT_TRUE(boot);
  EXPECT_NE(boot->find("bundle_boot"), std::string::npos);
  EXPECT_TRUE(table.find("/index.html")->compressed);
}

TEST(Assets, BrokenStreamGivesNothing) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  EXPECT_FALSE(brotli_inflate(junk, sizeof junk));
}

TEST(Assets, MimeTypes) {
  EXPECT_EQ(asset_mime_type("/index.html"), "text/html");
  EXPECT_EQ(asset_mime_type("/VERSION"), "text/plain");
}
