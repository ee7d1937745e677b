/*
 * Tests the notes store against a real temporary folder: loading notes.json into a NotesCtx,
 * keeping a byte copy of any file that does not load whole, checking notes as they are put, and
 * writing the store in a fixed compact form. It also tests reminders. The fixture gives each test
 * its own folder and loads with the fixed start time kStart, which also names the rescue copy. The
 * free tests cover reminder rules, notification texts and the settings merge, which need no files.
 */
#include "shell/logic/notes_store.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include "shell/logic/json_text.h"

namespace fs = std::filesystem;
using namespace dovira;
using nlohmann::json;

namespace {

// Reads raw bytes so comparisons see the file exactly as stored.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> ids(const NotesCtx& n) {
  std::vector<std::string> out;
  for (const auto& note : n.notes) out.push_back(note_id(note));
  return out;
}

// The id is set after copying extra, so it overrides any id given there.
json note(const std::string& id, json extra = json::object()) {
  json n = extra;
  n["id"] = id;
  return n;
}

// The rem object holds at plus any extra reminder fields such as done.
json reminder(const std::string& id, json at, json more = json::object()) {
  json rem = more;
  rem["at"] = at;
  return note(id, {{"rem", rem}});
}

// The start time passed to loads. Missed and due reminders are counted from it, and the rescue
// file is named after it.
constexpr int64_t kStart = 1700000000000;

class NotesStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests apart, and removing first clears anything a
    // crashed run left.
    dir = fs::temp_directory_path() / ("dovira-notes-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / "notes.json";
  }
  void TearDown() override { fs::remove_all(dir); }
  void load() { load_notes(store, path, kStart); }
  std::vector<std::string> rescue_files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("rusak-")) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path dir, path;
  NotesCtx store;
};

}  // namespace

TEST_F(NotesStore, MissingFileStartsEmptyAndFirstSaveWritesTheExactForm) {
  load();
  EXPECT_TRUE(store.notes.empty());
  EXPECT_EQ(store.cfg, json::object());
  EXPECT_TRUE(rescue_files().empty());
  // Keys are written sorted at every level, 120.0 and 2.5 keep their fractional form, and cfg and
  // v surround the notes list.
  ASSERT_EQ(upsert_note(store, json::parse(R"({"id":"n1","title":"Héllo","z":{"b":1,"a":2.5},"st":{"x":120.0,"w":3}})")),
            std::nullopt);
  ASSERT_EQ(upsert_note(store, note("n2")), std::nullopt);
  // The save runs with dirty set and must clear it once the file is written.
  store.dirty = true;
  ASSERT_EQ(save_notes(store), std::nullopt);
  EXPECT_FALSE(store.dirty);
  EXPECT_EQ(slurp(path),
            R"({"cfg":{},"notes":[{"id":"n1","st":{"w":3,"x":120.0},"title":"Héllo","z":{"a":2.5,"b":1}},{"id":"n2"}],"v":1})");
  NotesCtx again;
  load_notes(again, path, kStart);
  EXPECT_EQ(ids(again), (std::vector<std::string>{"n1", "n2"}));
}

// Every load that does not take the whole file keeps a byte copy of it beside the store.
TEST_F(NotesStore, FailedLoadsLeaveARescueCopy) {
  // Each case gives the file bytes, the ids expected after loading, and whether a rescue copy must
  // appear.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> loaded;
    bool rescued;
  };
  const Case cases[] = {
      {"good", R"({"cfg":{"lang":"en"},"notes":[{"id":"a"}],"v":1})", {"a"}, false},
      {"no notes key", R"({"cfg":{}})", {}, false},
      {"not json", R"({"notes":[{"id":"a"})", {}, true},
      {"empty", "", {}, true},
      {"not utf-8", "{\"notes\":[{\"id\":\"a\",\"t\":\"\xff\"}]}", {}, true},
      {"array", R"([{"id":"a"}])", {}, true},
      {"notes not a list", R"({"notes":{"id":"a"}})", {}, true},
      {"cfg not an object", R"({"cfg":[1],"notes":[{"id":"a"}]})", {"a"}, true},
      {"entries dropped", R"({"notes":[1,{"t":2},{"id":"a b"},{"id":"abc"}]})", {"abc"}, true},
      {"too deep", "{\"notes\":[" + std::string(127, '[') + std::string(127, ']') + "]}", {}, true},
  };
  // The same fixture store is reused, so each load must replace what the previous case loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is recreated so a copy left by the previous case cannot satisfy this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    spit(path, c.bytes);
    load();
    EXPECT_EQ(ids(store), c.loaded);
    auto rescue = dir / ("rusak-" + std::to_string(kStart) + ".json");
    EXPECT_EQ(fs::exists(rescue), c.rescued);
    // The copy is recorded, so the user can be told where it is.
    EXPECT_EQ(store.rescued, c.rescued ? std::optional<fs::path>(rescue) : std::nullopt);
    if (c.rescued) {
      EXPECT_EQ(slurp(rescue), c.bytes);
    }
    EXPECT_EQ(slurp(path), c.bytes) << "loading never touches notes.json";
    EXPECT_EQ(save_notes(store), std::nullopt) << "with a rescue copy the store may be written again";
  }
}

TEST_F(NotesStore, NoRescueCopyMeansNoSaveThisRun) {
  const std::string broken = R"({"notes":[{"id":"a"},)";
  spit(path, broken);
  // A folder at the rescue path makes the copy impossible.
  fs::create_directories(dir / ("rusak-" + std::to_string(kStart) + ".json"));  // the copy cannot be made
  load();
  ASSERT_EQ(upsert_note(store, note("b")), std::nullopt);
  // The file loaded only in part and could not be copied, so saving is refused and the broken
  // bytes stay.
  auto error = save_notes(store);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Catatan tidak bisa disimpan: ")) << *error;
  EXPECT_EQ(slurp(path), broken);

  // An unreadable store (here a folder) cannot be copied either.
  fs::remove_all(dir);
  // Here notes.json itself is a folder, so it can be neither read nor copied, and the save is
  // refused.
  fs::create_directories(path);
  load();
  EXPECT_TRUE(save_notes(store));
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(NotesStore, MissedRemindersAtStart) {
  // 60001 before start counts as missed. 59999 before start is still within the grace and rings at
  // the first check instead. A done reminder is neither.
  spit(path, json{{"notes", {reminder("old", kStart - 60001), reminder("edge", kStart - 59999),
                              reminder("later", kStart + 5000), reminder("gone", kStart - 90000, {{"done", true}})}}}
                 .dump());
  load();
  EXPECT_EQ(store.missed, std::vector<std::string>{"old"});
  // At kStart+1000 only edge is due, because later is still 4000 ahead.
  auto due = take_due_notes(store, kStart + 1000);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(note_id(due[0]), "edge");
}

TEST_F(NotesStore, IdRulesAndCountLimit) {
  load();
  // Ids must be non-empty, at most 40 characters, and free of spaces, slashes and non-ASCII
  // characters; 41 characters is refused.
  for (const char* bad : {"", "a b", "é", "x/y", "0123456789012345678901234567890123456789x"})
    EXPECT_EQ(upsert_note(store, note(bad)), kNoteInvalid) << bad;
  // A non-object note or a non-string id is refused the same way.
  EXPECT_EQ(upsert_note(store, json::array({1})), kNoteInvalid);
  EXPECT_EQ(upsert_note(store, json{{"id", 5}}), kNoteInvalid);
  EXPECT_EQ(upsert_note(store, note("0123456789012345678901234567890123456789")), std::nullopt);
  store.notes.clear();
  // Once MAX_NOTES notes exist, a new id gets kNotesFull, but an existing id is still replaced at
  // its own index.
  for (size_t i = 0; i < MAX_NOTES; ++i) ASSERT_EQ(upsert_note(store, note("n" + std::to_string(i))), std::nullopt);
  EXPECT_EQ(upsert_note(store, note("extra")), kNotesFull);
  EXPECT_EQ(upsert_note(store, note("n17", {{"title", "changed"}})), std::nullopt);
  EXPECT_EQ(store.notes.size(), MAX_NOTES);
  EXPECT_EQ(store.notes[17]["title"], "changed") << "replaced in place";
}

TEST_F(NotesStore, SizeLimitIsExactlyEightMiB) {
  load();
  json n = note("big", {{"html", ""}});
  // The overhead is the compact length with html empty, so the filled html brings the compact
  // length to exactly MAX_NOTE_BYTES.
  size_t overhead = compact_json(n).size();
  n["html"] = std::string(MAX_NOTE_BYTES - overhead, 'x');
  ASSERT_EQ(compact_json(n).size(), MAX_NOTE_BYTES);
  EXPECT_EQ(upsert_note(store, n), std::nullopt);
  n["html"] = std::string(MAX_NOTE_BYTES - overhead + 1, 'x');
  // One byte more is refused, so the limit is inclusive and counts compact bytes.
  EXPECT_EQ(upsert_note(store, n), kNoteTooBig);
}

// What the store writes must load again: notes.json adds two levels above a note.
TEST_F(NotesStore, NestingWrittenIsLoadable) {
  load();
  // nested(depth) wraps depth-1 arrays inside the note object, so it has depth container levels.
  // In the file the root object and the notes array add 2 more.
  auto nested = [](int depth) {  // a note `depth` levels deep in all
    json v = 1;
    for (int i = 1; i < depth; ++i) v = json::array({v});
    return note("deep", {{"x", v}});
  };
  // A 127-level note would make 129 levels in the file, one past what a load accepts. 126 levels
  // makes exactly 128.
  EXPECT_EQ(upsert_note(store, nested(127)), kNoteInvalid);
  ASSERT_EQ(upsert_note(store, nested(126)), std::nullopt);
  const std::string arrays126 = std::string(126, '[') + std::string(126, ']');
  // Settings sit one level below the root. An object holding 126 nested arrays is 127 levels, 128
  // in the file, and one more array is refused.
  EXPECT_TRUE(valid_notes_cfg(json::parse("{\"a\":" + arrays126 + "}")));
  EXPECT_FALSE(valid_notes_cfg(json::parse("{\"a\":[" + arrays126 + "]}")));
  EXPECT_FALSE(valid_notes_cfg(json::array({1, 2})));
  ASSERT_EQ(save_notes(store), std::nullopt);
  NotesCtx again;
  // A fresh context loading this file shows that the deepest allowed note reads back whole, with
  // no rescue copy.
  load_notes(again, path, kStart + 1);
  EXPECT_EQ(ids(again), std::vector<std::string>{"deep"});
  EXPECT_TRUE(rescue_files().empty());
}

TEST_F(NotesStore, StickyStateMerge) {
  std::vector<json> stored = {json::parse(R"({"id":"a","st":{"open":true,"top":true,"x":40,"y":60,"w":280,"h":300}})"),
                              json::parse(R"({"id":"b","st":null})")};
  struct Case {
    const char* incoming;
    const char* stored_st;
  };
  // When the stored st is an object, incoming open and top replace it unless null, incoming x and
  // w are not applied, and a null or absent st keeps the stored one. With no stored object, the
  // incoming st is taken as sent.
  const Case cases[] = {
      {R"({"id":"a","st":{"open":false}})", R"({"h":300,"open":false,"top":true,"w":280,"x":40,"y":60})"},
      {R"({"id":"a","st":null})", R"({"h":300,"open":true,"top":true,"w":280,"x":40,"y":60})"},
      {R"({"id":"a","st":{"open":null,"top":false,"x":1,"w":2}})", R"({"h":300,"open":true,"top":false,"w":280,"x":40,"y":60})"},
      {R"({"id":"a"})", R"({"h":300,"open":true,"top":true,"w":280,"x":40,"y":60})"},
      {R"({"id":"b","st":{"open":true,"x":9}})", R"({"open":true,"x":9})"},
      {R"({"id":"new","st":{"x":9}})", R"({"x":9})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.incoming);
    json merged = merge_sticky_state(stored, json::parse(c.incoming));
    EXPECT_EQ(compact_json(merged["st"]), c.stored_st);
  }
}

TEST_F(NotesStore, FailedSaveStaysDirtyAndIsRetried) {
  load();
  // The folder disappears behind a file of the same name: every write fails.
  fs::remove_all(dir);
  // A file where the folder was makes every write fail with error 20.
  spit(dir, "in the way");
  ASSERT_EQ(upsert_note(store, note("a")), std::nullopt);
  auto error = save_change(store);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Catatan tidak bisa disimpan: Not a directory (os error 20)")) << *error;
  // A failed save leaves dirty set, so the next save retries.
  EXPECT_TRUE(store.dirty);
  fs::remove(dir);
  fs::create_directories(dir);
  EXPECT_EQ(save_notes(store), std::nullopt);
  EXPECT_FALSE(store.dirty);
  EXPECT_EQ(slurp(path), R"({"cfg":{},"notes":[{"id":"a"}],"v":1})");
}

// A full disk: a small tmpfs (needs the right to mount; skipped elsewhere).
TEST_F(NotesStore, FullDiskKeepsTheOldFileAndRetries) {
  // Mounting needs privileges, so without them the test is skipped rather than failed.
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  // The destructor detaches the mount even when an ASSERT returns early, so TearDown can remove
  // the folder.
  struct Unmount {
    fs::path d;
    ~Unmount() { ::umount2(d.c_str(), MNT_DETACH); }
  } unmount{dir};
  load();
  ASSERT_EQ(upsert_note(store, note("small")), std::nullopt);
  ASSERT_EQ(save_notes(store), std::nullopt);
  const std::string before = slurp(path);
  // 40 KiB of filler plus a note with 30 KiB of html cannot fit in the 64k tmpfs, so the next save
  // runs out of space.
  spit(dir / "filler", std::string(40 * 1024, 'f'));
  ASSERT_EQ(upsert_note(store, note("large", {{"html", std::string(30 * 1024, 'x')}})), std::nullopt);
  store.dirty = true;
  auto error = save_notes(store);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Catatan tidak bisa disimpan: No space left on device (os error 28)");
  EXPECT_TRUE(store.dirty);
  // The failed write must leave the earlier file byte for byte.
  EXPECT_EQ(slurp(path), before);
  fs::remove(dir / "filler");
  EXPECT_EQ(save_notes(store), std::nullopt);
  NotesCtx again;
  load_notes(again, path, kStart);
  EXPECT_EQ(ids(again), (std::vector<std::string>{"small", "large"}));
}

TEST(Reminders, ActiveReminderRules) {
  struct Case {
    json note;
    std::optional<int64_t> at;
  };
  // at must be a positive number within range, and fractions are dropped. Strings never count.
  // Only a boolean true done disables the reminder, and a nonzero del disables it.
  // 8640000000000000 is the largest value accepted.
  const Case cases[] = {
      {reminder("a", 5000), 5000},
      {reminder("a", 5000.9), 5000},
      {reminder("a", 0), std::nullopt},
      {reminder("a", "5000"), std::nullopt},
      {reminder("a", 5000, {{"done", true}}), std::nullopt},
      {reminder("a", 5000, {{"done", "yes"}}), 5000},
      {note("a", {{"del", 3}, {"rem", {{"at", 5000}}}}), std::nullopt},
      {note("a", {{"del", 0}, {"rem", {{"at", 5000}}}}), 5000},
      {note("a", {{"rem", nullptr}}), std::nullopt},
      {reminder("a", 1e300), std::nullopt},
      {reminder("a", -1e300), std::nullopt},
      {reminder("a", 8640000000000000), 8640000000000000},
      {reminder("a", 8640000000000001), std::nullopt},
      {reminder("a", 18446744073709551615u), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(has_active_reminder(c.note), c.at) << c.note.dump();
}

TEST(Reminders, DueTestWithGrace) {
  NotesCtx store;
  // No load runs here, so started is set directly.
  store.started = kStart;
  store.notes = {reminder("grace", kStart - 59999), reminder("late", kStart - 60001), reminder("soon", kStart + 3000)};
  // At kStart only grace rings: it lies 59999 before start, while late lies 60001 before.
  auto due = take_due_notes(store, kStart);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(note_id(due[0]), "grace");
  EXPECT_TRUE(take_due_notes(store, kStart + 2999).empty()) << "1 ms before its time";
  due = take_due_notes(store, kStart + 3000);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(note_id(due[0]), "soon");
  EXPECT_TRUE(take_due_notes(store, kStart + 9000).empty()) << "each time rings once per run";
  // ringing lists each id that rang, in the order they rang.
  EXPECT_EQ(store.ringing, (std::vector<std::string>{"grace", "soon"}));
  // soon's time kStart+3000 counts as ahead at kStart+2999 but not at kStart+3000.
  EXPECT_TRUE(reminder_ahead(store, kStart + 2999));
  EXPECT_FALSE(reminder_ahead(store, kStart + 3000));
  // Snoozed: a new time rings again; ringing holds the id once.
  store.notes[2]["rem"]["at"] = kStart + 10000;
  // A snoozed reminder rings again at its new time without adding a second entry to ringing.
  EXPECT_EQ(take_due_notes(store, kStart + 10000).size(), 1u);
  EXPECT_EQ(store.ringing, (std::vector<std::string>{"grace", "soon"}));
}

TEST(Reminders, NotificationTexts) {
  struct Case {
    json note;
    const char* lang;
    std::string title, body;
  };
  const std::string t100(100, 't'), t200(200, 'b');
  // The title word depends on lang, and fr falls back to the word for id. A non-blank title
  // follows the separator untrimmed, while a blank one falls back to text. Titles are cut to 80
  // characters and bodies to 160, counting a two-byte character as one. A blank text falls back to
  // html, with tags removed, paragraphs joined by a space and entities decoded once. With neither,
  // a fixed body is used.
  const Case cases[] = {
      {note("a", {{"title", "  Rapat  "}, {"text", "isi"}}), "id", "Pengingat \xC2\xB7   Rapat  ", "isi"},
      {note("a", {{"title", ""}, {"text", ""}}), "id", "Pengingat", "Dovira"},
      {note("a", {{"title", " \t"}, {"text", "dari teks"}}), "en", "Reminder \xC2\xB7 dari teks", "dari teks"},
      {note("a", {{"title", 5}}), "ms", "Peringatan", "Dovira"},
      {note("a", {{"title", t100}, {"text", t200}}), "fr", "Pengingat \xC2\xB7 " + std::string(80, 't'),
       std::string(160, 'b')},
      {note("a", {{"title", std::string(79, 'x') + "\xC3\xA9\xC3\xA9"}}), "id",
       "Pengingat \xC2\xB7 " + std::string(79, 'x') + "\xC3\xA9", "Dovira"},
      {note("a", {{"text", " "}, {"html", "<p>A&amp;B</p><p>C&nbsp;D</p>"}}), "id", "Pengingat \xC2\xB7  ", "A&B C D"},
      {note("a", {{"html", "<b>x&lt;y</b>\xE2\x80\x83z &amp;nbsp;"}}), "id", "Pengingat", "x<y z &nbsp;"},
      {note("a", {{"text", "  kept as stored "}}), "id", "Pengingat \xC2\xB7   kept as stored ", "  kept as stored "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note.dump());
    EXPECT_EQ(notification_title(c.note, c.lang), c.title);
    EXPECT_EQ(notification_body(c.note), c.body);
  }
  // Markup escaping turns <, > and & into entities.
  EXPECT_EQ(escape_body_markup("a<b>&c"), "a&lt;b&gt;&amp;c");
  EXPECT_EQ(tray_notice_body("en"), "Dovira keeps running in the tray so reminders can ring.");
  EXPECT_EQ(note_lang(json{{"lang", "ms"}}), "ms");
  // Only exact lower-case codes are kept. Other codes, or a cfg that is not an object, give id.
  EXPECT_EQ(note_lang(json{{"lang", "EN"}}), "id");
  EXPECT_EQ(note_lang(json::array()), "id");
}

// Saves reuse the text of unchanged notes; any change to a note, in place or by a put, is written.
TEST_F(NotesStore, EverySaveWritesTheNotesAsTheyAreNow) {
  load();
  ASSERT_EQ(upsert_note(store, json::parse(R"({"id":"a","n":3,"t":"x"})")), std::nullopt);
  ASSERT_EQ(upsert_note(store, json::parse(R"({"id":"b","n":1})")), std::nullopt);
  ASSERT_EQ(save_notes(store), std::nullopt);
  // A change made in place without a put must still reach the file, even one that only turns 3
  // into 3.0.
  store.notes[0]["n"] = 3.0;
  ASSERT_EQ(save_notes(store), std::nullopt);
  EXPECT_EQ(slurp(path), R"({"cfg":{},"notes":[{"id":"a","n":3.0,"t":"x"},{"id":"b","n":1}],"v":1})");
  store.notes[0]["t"] = "y";
  ASSERT_EQ(upsert_note(store, json::parse(R"({"id":"b","n":2})")), std::nullopt);
  ASSERT_EQ(save_notes(store), std::nullopt);
  EXPECT_EQ(slurp(path), R"({"cfg":{},"notes":[{"id":"a","n":3.0,"t":"y"},{"id":"b","n":2}],"v":1})");
  // Texts are prepared and then the first note is removed, and the save must not write a's text in
  // b's place.
  prepare_note_texts(store);
  store.notes.erase(store.notes.begin());
  ASSERT_EQ(save_notes(store), std::nullopt);
  EXPECT_EQ(slurp(path), R"({"cfg":{},"notes":[{"id":"b","n":2}],"v":1})");
}

// The page may send settings it read before the shell showed the one-time tray notice; the notice's
// mark survives that write, and the page's own keys are taken as sent.
TEST(NotesCfg, TrayNoticeMarkSurvivesAnOlderPageCopy) {
  struct Case { const char* stored; const char* incoming; const char* expected; };
  const Case cases[] = {
      {R"({"trayInfo":true,"snd":"a"})", R"({"snd":"b","lang":"en"})", R"({"trayInfo":true,"snd":"b","lang":"en"})"},
      {R"({"trayInfo":true})", R"({"trayInfo":false})", R"({"trayInfo":true})"},
      {R"({"trayInfo":false})", R"({"snd":"b"})", R"({"snd":"b"})"},
      {R"({})", R"({"trayInfo":true})", R"({"trayInfo":true})"},
      {R"({"trayInfo":"yes"})", R"({})", R"({})"},
  };
  // The result is the incoming object as sent, plus trayInfo true when the stored value is exactly
  // true. Stored keys missing from the incoming copy are dropped.
  for (const Case& c : cases)
    EXPECT_EQ(merge_notes_cfg(json::parse(c.stored), json::parse(c.incoming)), json::parse(c.expected)) << c.stored << " + " << c.incoming;
}
