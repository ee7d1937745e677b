/*
 * Pins the rules that place and size sticky-note windows from a note's stored "st" object:
 * clamping and rounding of the size, whether any attached monitor accepts a stored position, the
 * cascade used when none does, writing geometry back into the note, the open test, and the tray
 * texts and new-note shape. Each table-driven test parses JSON text, calls one function per row
 * and streams the input on failure, so a failing row names itself.
 */
#include "shell/logic/sticky_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dovira;
using nlohmann::json;

namespace {
using Pos = std::optional<std::pair<int, int>>;
// kWide sits at the origin; kRight starts at x 1920 and has a different height, so per-monitor
// right and bottom edges can be told apart.
const MonitorRect kWide{0, 0, 1920, 1080};
const MonitorRect kRight{1920, 0, 1280, 1024};
}  // namespace

TEST(StickyPlace, Size) {
  // Non-objects, missing keys and non-number values fall back to 280x300; numbers are rounded to
  // nearest and clamped to width 180..1200 and height 140..1200, so 1e300 ends at 1200 rather than
  // overflowing an int.
  struct Case {
    const char* st;
    int w, h;
  } cases[] = {
      {"null", 280, 300},
      {"{}", 280, 300},
      {"[1]", 280, 300},
      {R"({"w": 100, "h": 5000})", 180, 1200},
      {R"({"w": 320.4, "h": 241.6})", 320, 242},
      {R"({"w": "400", "h": true})", 280, 300},
      {R"({"w": -5, "h": 0})", 180, 140},
      {R"({"w": 1201, "h": 139})", 1200, 140},
      {R"({"w": 1e300, "h": -1e300})", 1200, 140},
  };
  for (const auto& c : cases) {
    auto [w, h] = sticky_size(json::parse(c.st));
    EXPECT_EQ(w, c.w) << c.st;
    EXPECT_EQ(h, c.h) << c.st;
  }
}

TEST(StickyPlace, StoredPositionAcceptedByAMonitor) {
  const std::vector<MonitorRect> two{kWide, kRight};
  // A position is kept when some monitor has x from mx-100 to mx+mw-61 and y from my-20 to
  // my+mh-61; on kRight, y 980 is refused because 1024-60 is 964. With no monitor list the stored
  // value is returned as is, an empty list refuses it, and a missing or text coordinate refuses
  // it.
  struct Case {
    const char* st;
    std::optional<std::vector<MonitorRect>> monitors;
    Pos expected;
  } cases[] = {
      {R"({"x": 100, "y": 200})", two, std::pair{100, 200}},
      {R"({"x": -100, "y": -20})", two, std::pair{-100, -20}},  // mx - 100 and my - 20 exactly
      {R"({"x": -101, "y": 0})", two, std::nullopt},
      {R"({"x": 0, "y": -21})", two, std::nullopt},
      {R"({"x": 1859, "y": 1019})", std::vector<MonitorRect>{kWide}, std::pair{1859, 1019}},  // just inside
      {R"({"x": 1860, "y": 10})", std::vector<MonitorRect>{kWide}, std::nullopt},  // mx + mw - 60
      {R"({"x": 10, "y": 1020})", std::vector<MonitorRect>{kWide}, std::nullopt},
      {R"({"x": 2000, "y": 900})", two, std::pair{2000, 900}},  // on the second monitor
      {R"({"x": 2000, "y": 980})", two, std::nullopt},          // below the second monitor's edge
      {R"({"x": 9000, "y": 100})", two, std::nullopt},           // a monitor no longer attached
      {R"({"x": 9000, "y": 100})", std::nullopt, std::pair{9000, 100}},  // monitors unknown: as stored
      {R"({"x": 9000, "y": 100})", std::vector<MonitorRect>{}, std::nullopt},
      {R"({"x": 100})", two, std::nullopt},
      {R"({"x": "100", "y": 100})", two, std::nullopt},
      {R"({"x": 99.6, "y": 10.4})", two, std::pair{100, 10}},
      {"null", two, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sticky_stored_position(json::parse(c.st), c.monitors), c.expected) << c.st;
}

TEST(StickyPlace, Cascade) {
  // x is the right edge minus the width minus 40, moved 24 left per earlier note, and y is the top
  // plus 60, moved 28 down per note: for kWide and n 2 that is 1920-280-40-48 = 1552 and 60+56 =
  // 116. x never goes below 0 in these rows, and a zero-size or absent primary gives no position.
  struct Case {
    std::optional<MonitorRect> primary;
    int width;
    size_t n;
    Pos expected;
  } cases[] = {
      {kWide, 280, 0, std::pair{1920 - 320, 60}},
      {kWide, 280, 1, std::pair{1920 - 344, 88}},
      {kWide, 280, 2, std::pair{1920 - 368, 116}},
      {MonitorRect{0, 0, 300, 600}, 280, 0, std::pair{0, 60}},  // never a negative x
      {MonitorRect{0, 0, 300, 600}, 280, 5, std::pair{0, 200}},
      {kRight, 280, 0, std::pair{1920 + 1280 - 320, 60}},       // on the primary monitor wherever it lies
      {MonitorRect{0, 0, 0, 0}, 280, 0, std::nullopt},
      {std::nullopt, 280, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sticky_cascade(c.primary, c.width, c.n), c.expected) << c.n;
}

// An accepted stored spot wins; 5000 lies off the only monitor, so the cascade gives 1600,60, and
// width 300 with n 1 gives 1920-300-40-24 = 1556.
TEST(StickyPlace, PositionFallsBackToTheCascade) {
  const std::vector<MonitorRect> one{kWide};
  EXPECT_EQ(sticky_position(json::parse(R"({"x": 50, "y": 70})"), one, kWide, 280, 3), (Pos{std::pair{50, 70}}));
  EXPECT_EQ(sticky_position(json::parse(R"({"x": 5000, "y": 70})"), one, kWide, 280, 0), (Pos{std::pair{1600, 60}}));
  EXPECT_EQ(sticky_position(json::parse("{}"), one, kWide, 300, 1), (Pos{std::pair{1920 - 364, 88}}));
  EXPECT_EQ(sticky_position(json::parse("{}"), one, std::nullopt, 280, 0), std::nullopt);
}

// Values are rounded half away from zero (200.5 to 201, -100.5 to -101) but kept as floating
// numbers, the other keys of st stay, and the dump lists keys sorted.
TEST(StickyPlace, RecordGeometry) {
  json note = json::parse(R"({"id": "a", "st": {"open": true, "top": false}})");
  record_sticky_geometry(note, 200.5, -100.5, 280.49, 300);
  EXPECT_EQ(note["st"].dump(), R"({"h":300.0,"open":true,"top":false,"w":280.0,"x":201.0,"y":-101.0})");
  EXPECT_TRUE(note["st"]["x"].is_number_float());
  // A non-object st is replaced by an object with only the four keys, and infinity and NaN come
  // out as null.
  json bare = json::parse(R"({"id": "b", "st": 5})");
  record_sticky_geometry(bare, std::numeric_limits<double>::infinity(), 1, 2, std::nan(""));
  EXPECT_EQ(bare["st"].dump(), R"({"h":null,"w":2.0,"x":null,"y":1.0})");
}

// Open only when st.open is the boolean true and del is absent, 0 or not a number; the integer 1
// does not count as true.
TEST(StickyPlace, IsOpen) {
  struct Case {
    const char* note;
    bool open;
  } cases[] = {
      {R"({"id": "a", "st": {"open": true}})", true},
      {R"({"id": "a", "st": {"open": true}, "del": 0})", true},
      {R"({"id": "a", "st": {"open": true}, "del": 5})", false},
      {R"({"id": "a", "st": {"open": true}, "del": "5"})", true},
      {R"({"id": "a", "st": {"open": 1}})", false},
      {R"({"id": "a", "st": {"open": false}})", false},
      {R"({"id": "a", "st": null})", false},
      {R"({"id": "a"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sticky_is_open(json::parse(c.note)), c.open) << c.note;
}

// An unknown language code falls back to the id texts and an empty code to the id title. The first
// stamp becomes the id after n, the second fills created and upd, and the new note starts open and
// on top.
TEST(StickyPlace, TrayTextsAndNote) {
  EXPECT_EQ(tray_menu_texts("id"), (std::vector<std::string>{"Buka Dovira", "Catatan", "Catatan tempel baru", "Keluar"}));
  EXPECT_EQ(tray_menu_texts("en"), (std::vector<std::string>{"Open Dovira", "Notes", "New sticky note", "Quit"}));
  EXPECT_EQ(tray_menu_texts("ms"), (std::vector<std::string>{"Buka Dovira", "Nota", "Nota lekat baharu", "Keluar"}));
  EXPECT_EQ(tray_menu_texts("fr"), tray_menu_texts("id"));
  const std::pair<const char*, const char*> titles[] = {
      {"id", "Catatan tempel"}, {"en", "Sticky note"}, {"ms", "Nota lekat"}, {"", "Catatan tempel"}};
  for (auto [lang, title] : titles) EXPECT_EQ(sticky_window_title(lang), title) << lang;
  EXPECT_EQ(sticky_note_from_tray(1700000000123, 1700000000124).dump(),
            R"({"color":"yellow","created":1700000000124,"html":"","id":"n1700000000123","labels":[],)"
            R"("st":{"open":true,"top":true},"title":"","upd":1700000000124})");
}
