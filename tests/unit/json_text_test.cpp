/*
 * Unit tests for the JSON helpers and the IPC argument and sender checks. is_json_text must accept
 * exactly one JSON value no deeper than 128 levels, compact_json must sort keys by bytes, and
 * json_same must keep 3 and 3.0 apart. ArgReader is read one key at a time and keeps only its
 * first error, which names the key and the command. sender_allowed must demand POST, the exact
 * key, the shell's own origin or none, and a known view.
 */
#include "shell/logic/json_text.h"

#include <gtest/gtest.h>

#include "shell/logic/command_args.h"

using namespace dovira;
using nlohmann::json;

TEST(JsonText, AcceptsOneValueWithinDepth) {
  // The depth limit falls between these two: 128 nested arrays pass and 129 fail. Brackets inside
  // strings, as in the later cases, do not count as nesting.
  std::string deep128 = std::string(128, '[') + std::string(128, ']');
  std::string deep129 = std::string(129, '[') + std::string(129, ']');
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"{}", true},          {" \n\t[1, 2] \r\n", true}, {"\"text\"", true},      {"3", true},
      {"null", true},        {"", false},                {"   ", false},           {"{} {}", false},
      {"[1,]", false},       {"{'a':1}", false},         {"\"\\ud800\"", false},  {"nul", false},
      {deep128, true},       {deep129, false},           {"[\"[[[[\"]", true},    {"{\"a\":\"\\\"[\"}", true},
      {"\"\xff\"", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not JSON white space
  };
  // Only the first 40 bytes go into a failure message, so the deep inputs stay readable.
  for (const auto& c : cases) EXPECT_EQ(is_json_text(c.text), c.ok) << c.text.substr(0, 40);
}

TEST(JsonText, CompactOutputSortsKeysByBytes) {
  json v = json::parse(R"({"b": 1, "a": {"z": [1, {"y": 2, "B": 3}], "_": null}, "A": "x"})");
  // Keys compare as raw bytes at every level, so "A" and "B" come before "_", which comes before
  // lower-case keys, and no spaces are written.
  EXPECT_EQ(compact_json(v), R"({"A":"x","a":{"_":null,"z":[1,{"B":3,"y":2}]},"b":1})");
}

TEST(JsonText, SameValueKeepsWholeAndFractionalNumbersApart) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"3", "3", true},         {"3", "3.0", false},        {"3.0", "3.0", true},   {"null", "null", true},
      {"[3]", "[3.0]", false},  {"{\"s\":1}", "{\"s\":1}", true}, {"\"3\"", "3", false}, {"-1", "-1", true},
      {"{\"s\":1}", "{\"s\":1,\"t\":2}", false},
  };
  // 3 and 3.0 differ even inside arrays, and an object with one extra key is not the same value.
  for (const auto& c : cases) EXPECT_EQ(json_same(json::parse(c.a), json::parse(c.b)), c.same) << c.a << " " << c.b;
}

TEST(ArgReader, ErrorForms) {
  // One argument object serves every case below, and each case reads different keys from it.
  json args = json::parse(R"({"ids": ["a", "b"], "id": "x", "on": true, "bad": "yes", "mixed": ["a", 1], "n": 5})");
  {
    ArgReader r("claim", args, false);
    EXPECT_EQ(*r.text_list("ids"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*r.text("id"), "x");
    EXPECT_TRUE(*r.boolean("on"));
    EXPECT_FALSE(r.failed());
  }
  struct Case {
    std::function<void(ArgReader&)> read;
    bool raw;
    const char* error;
  } cases[] = {
      {[](ArgReader& r) { r.text("label"); }, false,
       "invalid args `label` for command `cmd`: command cmd missing required key label"},
      {[](ArgReader& r) { r.boolean("bad"); }, false,
       "invalid args `bad` for command `cmd`: invalid type: string \"yes\", expected a boolean"},
      {[](ArgReader& r) { r.text_list("id"); }, false,
       "invalid args `id` for command `cmd`: invalid type: string \"x\", expected a sequence"},
      {[](ArgReader& r) { r.text_list("mixed"); }, false,
       "invalid args `mixed` for command `cmd`: invalid type: integer `1`, expected a string"},
      {[](ArgReader& r) { r.text("n"); }, false,
       "invalid args `n` for command `cmd`: invalid type: integer `5`, expected a string"},
      {[](ArgReader& r) { r.text("id"); }, true,
       "invalid args `id` for command `cmd`: command cmd expected a value for key id but the IPC call used a bytes payload"},
      // The first error is the one reported.
      {[](ArgReader& r) { r.text("missing"); r.boolean("bad"); }, false,
       "invalid args `missing` for command `cmd`: command cmd missing required key missing"},
  };
  // Each case gets a fresh reader so errors cannot carry over. With the raw flag set, a read of an
  // existing key still fails with the bytes-payload message.
  for (const auto& c : cases) {
    ArgReader r("cmd", args, c.raw);
    c.read(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ArgReader, OptionalBoolean) {
  struct Case {
    const char* args;
    bool failed;
    std::optional<bool> value;
  } cases[] = {{"{}", false, std::nullopt}, {"{\"beta\":null}", false, std::nullopt},
               {"{\"beta\":true}", false, true}, {"{\"beta\":1}", true, std::nullopt}};
  for (const auto& c : cases) {
    json args = json::parse(c.args);
    ArgReader r("shell_update_install", args, false);
    // An absent key and a null both give no value without failing. A number where a boolean is
    // wanted fails, and then the value is not checked.
    auto v = r.optional_boolean("beta");
    EXPECT_EQ(r.failed(), c.failed) << c.args;
    if (!c.failed) {
      EXPECT_EQ(*v, c.value) << c.args;
    }
  }
}

TEST(SenderCheck, OnlyTheShellsOwnPagesWithTheKey) {
  const std::string key = "0123456789abcdef";
  const char* own = "dovira://localhost";
  struct Case {
    const char* method;
    const char* key;
    const char* origin;
    bool known_view;
    bool allowed;
  } cases[] = {
      {"POST", "0123456789abcdef", own, true, true},
      {"GET", "0123456789abcdef", own, true, false},
      {"POST", nullptr, own, true, false},
      {"POST", "0123456789abcdeX", own, true, false},
      {"POST", "0123456789abcde", own, true, false},
      {"POST", "", own, true, false},
      {"POST", "0123456789abcdef", "null", true, false},           // a data: or sandboxed frame
      {"POST", "0123456789abcdef", "http://127.0.0.1:8080", true, false},
      {"POST", "0123456789abcdef", "dovira://localhost.evil", true, false},
      {"POST", "0123456789abcdef", nullptr, true, true},            // same-origin: no Origin header
      {"POST", "0123456789abcdef", "", true, false},
      {"POST", "0123456789abcdef", own, false, false},             // a view that is not a shell window
  };
  // A prefix of the key, an extra character, an origin that merely starts with the own origin, an
  // empty origin or an unknown view each refuse the sender. Only a missing (nullptr) origin is
  // accepted in place of the own one.
  for (const auto& c : cases)
    EXPECT_EQ(sender_allowed(c.method, c.key, key, c.origin, own, c.known_view), c.allowed)
        << c.method << " " << (c.key ? c.key : "(none)") << " " << (c.origin ? c.origin : "(none)");
  // An empty key is refused even when the expected key is empty too.
  EXPECT_FALSE(sender_allowed("POST", "", "", own, own, true));
}
