/*
 * Pins how state and settings are kept as files under the data directory. The pure helpers come
 * first: merge_state_delta combines one window's delta with the stored state and the ids other
 * windows claim. The TempDir fixture then gives each test a fresh directory and a Ctx pointing at
 * it, for state_save (plain text stored as received, or a delta merged and rewritten), rotation
 * into state.prev.json, loading with fallback, backups with pruning, the copy set aside of a
 * damaged state.json, and saves from several threads at once. ctx.windows.claims is the shared
 * record of the ids each sender holds.
 */
#include "shell/logic/work_state.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "shell/logic/json_text.h"
#include "shell/logic/write_atomic.h"

namespace fs = std::filesystem;
using namespace dovira;
using nlohmann::json;

namespace {

// Smallest recent entry: an id and a time at, taken as json so rows can pass text or numbers.
json item(const std::string& id, json at) { return json{{"id", id}, {"at", at}}; }

// Ids in stored order; item_id gives an empty id for malformed entries.
std::vector<std::string> ids_of(const json& state) {
  std::vector<std::string> out;
  for (const auto& it : state["recent"]) out.push_back(item_id(it));
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes raw bytes without any check, to plant good, broken or invalid files.
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class TempDir : public ::testing::Test {
 protected:
  // The process id and test name keep tests and parallel runs in separate directories, and
  // anything left from an earlier run is removed first.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dovira-ws-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ctx.data_dir = dir;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  Ctx ctx;
};

}  // namespace

// json_texts keeps only string elements and yields nothing for a non-array; item_ids yields "" for
// any entry without a string id; claimed_ids flattens senders in map order and keeps repeats;
// item_at is the numeric at, or 0 otherwise.
TEST(MergeHelpers, TextsIdsClaimsAndTimes) {
  EXPECT_EQ(json_texts(json::parse(R"(["a", 1, null, "b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(json_texts(json("a")).empty());
  EXPECT_EQ(item_ids(json::parse(R"([{"id":"a"},{"id":5},{}, 3])")), (std::vector<std::string>{"a", "", "", ""}));
  EXPECT_EQ(claimed_ids({{"main", {"a", "b"}}, {"w1", {"b"}}}), (std::vector<std::string>{"a", "b", "b"}));
  struct Case {
    const char* item;
    double at;
  } cases[] = {{R"({"at":5})", 5}, {R"({"at":2.5})", 2.5}, {R"({"at":"9"})", 0}, {R"({})", 0}, {R"([])", 0}};
  for (const auto& c : cases) EXPECT_EQ(item_at(json::parse(c.item)), c.at) << c.item;
}

// Results are newest first by at. A delta's items replace stored items with the same id and drop
// removes ids; a schema unlike the stored one, compared with its type so 3 and 3.0 differ,
// discards the stored list but keeps app; clear keeps only claimed stored items plus the delta's.
// In the clear row C(6) is claimed, A and B are not, and D(1) is new, giving C, D.
TEST(MergeStateDelta, Cases) {
  json stored_ab = {{"schema", 3}, {"app", {{"theme", "dark"}}}, {"recent", {item("A", 5), item("B", 9)}}};
  struct Case {
    const char* name;
    json delta;
    std::optional<json> stored;
    std::vector<std::string> claimed;
    std::vector<std::string> ids;
    json app;
  } cases[] = {
      {"first delta, no stored state", {{"delta", true}, {"schema", 3}, {"recent", {item("X", 1), item("Y", 4)}}},
       std::nullopt, {}, {"Y", "X"}, nullptr},
      {"superseded and dropped",
       {{"delta", true}, {"schema", 3}, {"cur", {"A"}}, {"recent", {item("A", 7)}}, {"drop", {"B"}}},
       stored_ab, {"A"}, {"A"}, {{"theme", "dark"}}},
      {"other schema discards the stored list", {{"delta", true}, {"schema", 4}, {"recent", {item("X", 1)}}},
       stored_ab, {}, {"X"}, {{"theme", "dark"}}},
      {"3 and 3.0 are different schemas", {{"delta", true}, {"schema", 3.0}, {"recent", json::array()}},
       stored_ab, {}, {}, {{"theme", "dark"}}},
      {"clear keeps only claimed and delta items",
       {{"delta", true}, {"schema", 3}, {"clear", true}, {"recent", {item("D", 1)}}},
       json{{"schema", 3}, {"recent", {item("A", 5), item("C", 6), item("B", 9)}}}, {"C"}, {"C", "D"}, nullptr},
      {"equal times keep the stored item first", {{"delta", true}, {"schema", 3}, {"recent", {item("N", 5)}}},
       json{{"schema", 3}, {"recent", {item("S", 5)}}}, {}, {"S", "N"}, nullptr},
      {"a text time sorts as 0", {{"delta", true}, {"schema", 3}, {"recent", {item("T", "99"), item("P", 1)}}},
       std::nullopt, {}, {"P", "T"}, nullptr},
      {"stored recent not a list", {{"delta", true}, {"schema", 3}, {"recent", {item("X", 1)}}},
       json{{"schema", 3}, {"recent", "oops"}}, {}, {"X"}, nullptr},
  };
  for (const auto& c : cases) {
    json out = merge_state_delta(c.delta, c.stored, c.claimed);
    EXPECT_EQ(ids_of(out), c.ids) << c.name;
    EXPECT_EQ(out["app"], c.app) << c.name;
    // In every row the output schema is the delta's own value, type included.
    EXPECT_TRUE(json_same(out["schema"], c.delta.value("schema", json(nullptr)))) << c.name;
  }
}

// Sixty items at times 0 to 59 keep the forty newest, i59 down to i20; claiming i0 and i1 adds
// them past the limit, so 42 with i0 last.
TEST(MergeStateDelta, KeepsFortyUnclaimedAndEveryClaimed) {
  json recent = json::array();
  for (int i = 0; i < 60; ++i) recent.push_back(item("i" + std::to_string(i), i));
  json stored = {{"schema", 1}, {"recent", recent}};
  json out = merge_state_delta({{"delta", true}, {"schema", 1}}, stored, {});
  ASSERT_EQ(out["recent"].size(), 40u);
  EXPECT_EQ(item_id(out["recent"][0]), "i59");
  EXPECT_EQ(item_id(out["recent"][39]), "i20");
  // Claimed items survive beyond the forty, however old.
  out = merge_state_delta({{"delta", true}, {"schema", 1}}, stored, {"i0", "i1"});
  ASSERT_EQ(out["recent"].size(), 42u);
  EXPECT_EQ(item_id(out["recent"][41]), "i0");
}

// A plain save writes the text byte for byte, spaces and key order included, and moves the earlier
// state.json to state.prev.json; the first save has nothing to rotate, and no claims are recorded.
TEST_F(TempDir, PlainSaveStoresTheTextAndRotates) {
  ASSERT_FALSE(state_save(ctx, "main", "{ \"b\": 1,  \"a\": 2 }"));
  EXPECT_EQ(slurp(dir / "state.json"), "{ \"b\": 1,  \"a\": 2 }");
  EXPECT_FALSE(fs::exists(dir / "state.prev.json"));
  ASSERT_FALSE(state_save(ctx, "main", "[1]"));
  EXPECT_EQ(slurp(dir / "state.json"), "[1]");
  EXPECT_EQ(slurp(dir / "state.prev.json"), "{ \"b\": 1,  \"a\": 2 }");
  EXPECT_TRUE(ctx.windows.claims.empty());
}

// Unclosed, empty, trailing-text and lone-surrogate input all return the same message and leave
// every file as it was, so the check runs before any file is touched.
TEST_F(TempDir, InvalidDataTouchesNothing) {
  spit(dir / "state.json", "[1]");
  spit(dir / "state.prev.json", "[0]");
  for (const char* bad : {"{", "", "[1] [2]", "\"\\ud800\""}) {
    EXPECT_EQ(state_save(ctx, "main", bad), std::optional<std::string>("Data tidak valid"));
    EXPECT_EQ(settings_save(dir, bad), std::optional<std::string>("Data tidak valid"));
  }
  EXPECT_EQ(slurp(dir / "state.json"), "[1]");
  EXPECT_EQ(slurp(dir / "state.prev.json"), "[0]");
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

// Another window's claim on B keeps B although the delta never names it. The merged state is
// written compact with keys sorted at every depth, A(7) replaces the stored A(5) to give B(9) then
// A(7), and the sender's claims become its cur list.
TEST_F(TempDir, DeltaSaveMergesClaimsAndWritesCompactSortedJson) {
  spit(dir / "state.json", R"({"schema":2, "app":{"z":1,"a":2}, "recent":[{"id":"A","at":5},{"id":"B","at":9}]})");
  ctx.windows.claims["w2"] = {"B"};
  ASSERT_FALSE(state_save(ctx, "w1",
                          R"({"delta":true,"schema":2,"cur":["A"],"recent":[{"id":"A","at":7,"doc":{"y":1,"x":2}}]})"));
  EXPECT_EQ(slurp(dir / "state.json"),
            R"({"app":{"a":2,"z":1},"recent":[{"at":9,"id":"B"},{"at":7,"doc":{"x":2,"y":1},"id":"A"}],"schema":2})");
  EXPECT_EQ(ctx.windows.claims["w1"], (std::vector<std::string>{"A"}));
  // A delta without "cur" empties the sender's claims.
  ASSERT_FALSE(state_save(ctx, "w1", R"({"delta":true,"schema":2})"));
  EXPECT_TRUE(ctx.windows.claims["w1"].empty());
}

// When state.json does not parse the merge starts from state.prev.json, so NEW(4) joins OLD(3) and
// app is carried over.
TEST_F(TempDir, DeltaFallsBackToPrevWhenStateIsBroken) {
  const std::string good = R"({"schema":1,"app":{"k":1},"recent":[{"id":"OLD","at":3}]})";
  spit(dir / "state.json", "{broken");
  spit(dir / "state.prev.json", good);
  ASSERT_FALSE(state_save(ctx, "main", R"({"delta":true,"schema":1,"recent":[{"id":"NEW","at":4}]})"));
  json out = json::parse(slurp(dir / "state.json"));
  EXPECT_EQ(ids_of(out), (std::vector<std::string>{"NEW", "OLD"}));
  EXPECT_EQ(out["app"], json({{"k", 1}}));
  // The broken file never replaced the good previous copy.
  EXPECT_EQ(slurp(dir / "state.prev.json"), good);
}

// With both copies broken a plain save still rotates the broken state.json into state.prev.json.
TEST_F(TempDir, BrokenStateIsRotatedWhenPrevIsBrokenToo) {
  spit(dir / "state.json", "{broken");
  spit(dir / "state.prev.json", "also broken");
  ASSERT_FALSE(state_save(ctx, "main", "[2]"));
  EXPECT_EQ(slurp(dir / "state.prev.json"), "{broken");
  EXPECT_EQ(slurp(dir / "state.json"), "[2]");
}

// state_load returns the first of state.json and state.prev.json whose text parses, verbatim with
// surrounding spaces; invalid UTF-8 counts as unreadable, and nothing readable gives an empty
// result rather than an error.
TEST_F(TempDir, StateLoadFallsBackAndNeverFails) {
  EXPECT_FALSE(state_load(dir));
  spit(dir / "state.prev.json", "[\"prev\"]");
  EXPECT_EQ(*state_load(dir), "[\"prev\"]");
  spit(dir / "state.json", "not json");
  EXPECT_EQ(*state_load(dir), "[\"prev\"]");
  spit(dir / "state.json", "\xff\xfe");
  EXPECT_EQ(*state_load(dir), "[\"prev\"]");
  spit(dir / "state.json", " [\"cur\"] ");
  EXPECT_EQ(*state_load(dir), " [\"cur\"] ");
  spit(dir / "state.prev.json", "{");
  fs::remove(dir / "state.json");
  EXPECT_FALSE(state_load(dir));
}

// Saving checks that the text is JSON, but loading returns whatever bytes are there.
TEST_F(TempDir, SettingsAreStoredAsReceived) {
  EXPECT_FALSE(settings_load(dir));
  ASSERT_FALSE(settings_save(dir, "{\"mode\": \"ask\"}"));
  EXPECT_EQ(*settings_load(dir), "{\"mode\": \"ask\"}");
  spit(dir / "settings.json", "not json at all");
  EXPECT_EQ(*settings_load(dir), "not json at all");
}

// In these rows only ASCII letters, digits and hyphens survive, in order, cut to 40 characters; a
// tag with nothing left becomes empty.
TEST(Backups, TagCleaning) {
  struct Case {
    std::string tag;
    std::string clean;
  } cases[] = {
      {"v2-2024-05-01", "v2-2024-05-01"}, {"a b/c.d\\e", "abcde"}, {"../../etc", "etc"},
      {std::string(50, 'x'), std::string(40, 'x')}, {"\xC3\xA9\xC3\xA8", ""}, {"", ""},
      {"_x_-9", "x-9"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_backup_tag(c.tag), c.clean) << c.tag;
}

// A missing time counts as older than any time, equal times give false so the order is strict, and
// nanoseconds decide within one second.
TEST(Backups, OlderFirstOrder) {
  auto t = [](long s, long ns) { return std::optional<timespec>(timespec{s, ns}); };
  std::optional<timespec> none;
  struct Case {
    std::optional<timespec> a, b;
    bool first;
  } cases[] = {{t(1, 0), t(2, 0), true}, {t(2, 0), t(1, 0), false}, {t(1, 5), t(1, 6), true}, {t(1, 6), t(1, 6), false},
               {none, t(1, 0), true},    {t(1, 0), none, false},    {none, none, false}};
  for (const auto& c : cases) EXPECT_EQ(backup_older_first(c.a, c.b), c.first);
}

// Ten old files with times 1000 to 1009 plus the new backup make eleven, and the oldest, old0, is
// pruned to get back to ten. "v2 / 2024.05" cleans to v2202405, and the text is stored without
// being checked.
TEST_F(TempDir, BackupWritesCleanNameAndPrunesOldest) {
  fs::path folder = dir / "cadangan";
  fs::create_directories(folder);
  for (int i = 0; i < 10; ++i) {
    fs::path p = folder / ("old" + std::to_string(i));
    spit(p, "x");
    timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  ASSERT_FALSE(state_backup(dir, "not checked {", "v2 / 2024.05"));
  EXPECT_EQ(slurp(folder / "state-v2202405.json"), "not checked {");
  EXPECT_FALSE(fs::exists(folder / "old0"));
  EXPECT_TRUE(fs::exists(folder / "old1"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 10);
}

// The oldest entry is a folder: it and its file stay, no regular file is removed in its place, and
// the backup still succeeds, leaving nine files, the folder and the new backup.
TEST_F(TempDir, BackupPruneSkipsASubfolderSilently) {
  fs::path folder = dir / "cadangan";
  fs::create_directories(folder / "sub");
  spit(folder / "sub" / "keep", "x");
  timespec old[2] = {{10, 0}, {10, 0}};
  ::utimensat(AT_FDCWD, (folder / "sub").c_str(), old, 0);
  for (int i = 0; i < 9; ++i) spit(folder / ("b" + std::to_string(i)), "x");
  ASSERT_FALSE(state_backup(dir, "{}", "t"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 11);
  EXPECT_TRUE(fs::exists(folder / "sub" / "keep"));
}

// Four threads each save ten distinct items, and all forty must reach the file, which needs each
// read, merge and write to finish before another save reads; forty is also the unclaimed limit, so
// none is pruned.
TEST_F(TempDir, ConcurrentDeltaSavesNeverLoseItems) {
  ctx.windows.claims.clear();
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) {
        std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
        json delta = {{"delta", true}, {"schema", 1}, {"recent", {item(id, w * 100 + i)}}};
        ASSERT_FALSE(state_save(ctx, "w" + std::to_string(w), delta.dump()));
      }
    });
  for (auto& t : threads) t.join();
  json out = json::parse(slurp(dir / "state.json"));
  EXPECT_EQ(out["recent"].size(), 40u);
}

// A state.json that is there but does not read whole is copied aside before a save can replace it.
TEST_F(TempDir, DamagedStateIsCopiedAsideOnce) {
  const std::string good = R"({"schema":3,"app":"doc","recent":[{"id":"a","at":1}]})";
  std::string two_bad_bytes = good;
  // Bytes 12 and 13 overwrite a quote and the a of app with two bytes that are not valid UTF-8, so
  // the length stays but the text no longer reads.
  two_bad_bytes[12] = '\xff';
  two_bad_bytes[13] = '\xfe';
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no state.json
    bool copied;
  } cases[] = {
      {"good", good, false},
      {"missing", std::nullopt, false},
      {"cut short", good.substr(0, good.size() - 7), true},
      {"two bad bytes", two_bad_bytes, true},
      {"empty", std::string(), true},
      {"not json", std::string("Dovira"), true},
  };
  // Copies are found by their rusak-state- prefix.
  auto copies = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("rusak-state-")) out.push_back(e.path());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from an empty directory so copies from earlier rows do not count.
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.bytes) spit(dir / "state.json", *c.bytes);
    // Gives the copy's path only when state.json exists and does not read whole.
    auto copy = rescue_damaged_state(dir);
    ASSERT_EQ(copy.has_value(), c.copied);
    if (!c.copied) {
      EXPECT_TRUE(copies().empty());
      continue;
    }
    EXPECT_EQ(copies(), std::vector<fs::path>{*copy});
    EXPECT_TRUE(copy->filename().string().ends_with(".json"));
    EXPECT_EQ(slurp(*copy), *c.bytes);
    // Asked again (a second window loads): the same copy, not another one.
    EXPECT_EQ(rescue_damaged_state(dir), copy);
    EXPECT_EQ(copies().size(), 1u);
    // Saves replace state.json and push it through state.prev.json; the copy stays as it was.
    ASSERT_FALSE(state_save(ctx, "main", R"({"schema":3,"recent":[]})"));
    ASSERT_FALSE(state_save(ctx, "main", R"({"schema":3,"recent":[1]})"));
    ASSERT_FALSE(state_save(ctx, "main", R"({"schema":3,"recent":[2]})"));
    EXPECT_EQ(slurp(*copy), *c.bytes);
    EXPECT_EQ(copies().size(), 1u);
  }
  // A damaged state.json that no load saw is copied by the save that replaces it.
  fs::remove_all(dir);
  fs::create_directories(dir);
  spit(dir / "state.json", "{\"recent\":[");
  // This delta save finds state.json damaged with no copy yet, so it copies it aside before the
  // merge replaces the file.
  ASSERT_FALSE(state_save(ctx, "main", R"({"delta":true,"schema":3,"recent":[{"id":"b","at":2}]})"));
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_EQ(slurp(copies()[0]), "{\"recent\":[");
}

// The link that keeps the replaced state as state.prev.json never stays behind: not when the last
// write failed (a full disk) and left state.json and state.prev.json one file, not from a run that
// ended half-way.
TEST_F(TempDir, NoLinkIsLeftBehind) {
  // Temporary links start with .state.prev.link. and are gathered by that prefix.
  auto leftovers = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with(".state.prev.link.")) out.push_back(e.path().filename().string());
    return out;
  };
  spit(dir / "state.json", "[1]");
  // state.json and state.prev.json become one file through a hard link, the situation a failed
  // last write leaves.
  ASSERT_EQ(::link((dir / "state.json").c_str(), (dir / "state.prev.json").c_str()), 0);
  spit(dir / ".state.prev.link.99999999.tmp", "[0]");  // from an earlier run
  // The save has to put a new file in place of state.json rather than write into the shared one,
  // or state.prev.json would change too, and it also clears the stale link file.
  ASSERT_FALSE(state_save(ctx, "main", "[2]"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(slurp(dir / "state.json"), "[2]");
  EXPECT_EQ(slurp(dir / "state.prev.json"), "[1]");
  // A second save checks that normal rotation still works after the cleanup.
  ASSERT_FALSE(state_save(ctx, "main", "[3]"));
  EXPECT_EQ(slurp(dir / "state.prev.json"), "[2]");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}
