/*
 * Decides the size and screen position of sticky-note windows from the note's JSON "st" object and
 * the monitor layout, records moved or resized geometry back into it, and builds the tray texts
 * and a new tray note. Reads go through member and number_of, which treat a missing key, a
 * non-number and a non-finite number alike as absent. sticky_position tries the stored position
 * against the monitors first and falls back to a cascade on the primary monitor.
 */
#include "shell/logic/sticky_place.h"

#include <algorithm>
#include <cmath>

#include "shell/logic/notes_store.h"

namespace dovira {

using nlohmann::json;

namespace {

// Gives null when obj is not an object or lacks the key; the pointer refers into obj and is valid
// only while obj is.
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<double> number_of(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  // NaN and infinity count as absent, so the rounding and int casts below only ever see finite
  // values.
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// The fallback applies only when the value is absent, and the result is clamped to [low,
// kStickyMaxSide] before rounding: w 90.4 becomes 180, 5000 becomes 1200, and 250.5 becomes 251.
int clamp_side(std::optional<double> v, int fallback, int low) {
  double d = v ? *v : fallback;
  d = std::min(std::max(d, static_cast<double>(low)), static_cast<double>(kStickyMaxSide));
  return static_cast<int>(std::lround(d));
}

json rounded(double v) {
  // A non-finite value is stored as null, which number_of later reads as absent.
  if (!std::isfinite(v)) return nullptr;
  return static_cast<double>(std::round(v));  // std::round takes halves away from zero
}

}  // namespace

std::pair<int, int> sticky_size(const json& st) {
  return {clamp_side(number_of(st, "w"), kStickyDefaultWidth, kStickyMinWidth),
          clamp_side(number_of(st, "h"), kStickyDefaultHeight, kStickyMinHeight)};
}

std::optional<std::pair<int, int>> sticky_stored_position(const json& st,
                                                          const std::optional<std::vector<MonitorRect>>& monitors) {
  auto x = number_of(st, "x");
  auto y = number_of(st, "y");
  if (!x || !y) return std::nullopt;
  // The position is rounded for the result, but the monitor test below uses the unrounded stored
  // values.
  std::pair<int, int> at{static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y))};
  // Without a monitor list nothing can be checked, so the position is returned as stored.
  if (!monitors) return at;
  for (const auto& m : *monitors) {
    // A window may start up to 100 px left of and 20 px above a monitor, but it must start at
    // least 60 px inside the right and bottom edges. On a 1920x1080 monitor at 0,0, x = -90 is
    // accepted and x = 1870 is refused.
    if (*x >= m.x - 100 && *y >= m.y - 20 && *x < m.x + m.width - 60 && *y < m.y + m.height - 60) return at;
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> sticky_cascade(const std::optional<MonitorRect>& primary, int width,
                                                  size_t open_count) {
  // A zero or negative width is treated as no usable primary monitor.
  if (!primary || primary->width <= 0) return std::nullopt;
  // The count is capped so the multiplications below stay small.
  long n = static_cast<long>(std::min<size_t>(open_count, 10000));
  // Each open window moves the next one 24 px left and 28 px down, starting 40 px in from the
  // right edge; x is clamped at 0. Example: a 1920-wide monitor, a 280-wide window and n = 2 give
  // x = 1920 - 280 - 40 - 48 = 1552 and y = 116.
  long x = std::max(0L, static_cast<long>(primary->width) - width - 40 - 24 * n);
  long y = 60 + 28 * n;
  // On the primary monitor itself, wherever it lies on the desktop.
  return std::pair<int, int>{static_cast<int>(primary->x + x), static_cast<int>(primary->y + y)};
}

std::optional<std::pair<int, int>> sticky_position(const json& st,
                                                   const std::optional<std::vector<MonitorRect>>& monitors,
                                                   const std::optional<MonitorRect>& primary, int width,
                                                   size_t open_count) {
  // The stored position wins whenever the monitors accept it; the cascade is used only otherwise.
  if (auto stored = sticky_stored_position(st, monitors)) return stored;
  return sticky_cascade(primary, width, open_count);
}

void record_sticky_geometry(json& note, double x, double y, double width, double height) {
  // Does nothing for a note that is not an object.
  if (!note.is_object()) return;
  // operator[] inserts "st" when it is missing, and a non-object value is then replaced by an
  // empty object, dropping whatever it held.
  json& st = note["st"];
  if (!st.is_object()) st = json::object();
  st["x"] = rounded(x);
  st["y"] = rounded(y);
  st["w"] = rounded(width);
  st["h"] = rounded(height);
}

bool sticky_is_open(const json& note) {
  // Any positive del number marks the note as deleted, whatever st says.
  if (auto del = number_of(note, "del"); del && *del > 0) return false;
  const json* st = member(note, "st");
  const json* open = st ? member(*st, "open") : nullptr;
  // Only the boolean true counts; 1 or "true" do not.
  return open && open->is_boolean() && open->get<bool>();
}

std::vector<std::string> tray_menu_texts(std::string_view lang) {
  // Each pick_by_lang call lists the Indonesian, English and Malay texts in that order, and the
  // four entries follow the menu order: open, notes, sticky, quit.
  return {std::string(pick_by_lang(lang, "Buka Dovira", "Open Dovira", "Buka Dovira")),
          std::string(pick_by_lang(lang, "Catatan", "Notes", "Nota")),
          std::string(pick_by_lang(lang, "Catatan tempel baru", "New sticky note", "Nota lekat baharu")),
          std::string(pick_by_lang(lang, "Keluar", "Quit", "Keluar"))};
}

std::string sticky_window_title(std::string_view lang) {
  return std::string(pick_by_lang(lang, kStickyTitle, "Sticky note", "Nota lekat"));
}

json sticky_note_from_tray(int64_t id_ms, int64_t now) {
  return json{{"id", "n" + std::to_string(id_ms)},
              {"title", ""},
              {"html", ""},
              {"color", "yellow"},
              {"labels", json::array()},
              {"created", now},
              {"upd", now},
              {"st", json{{"open", true}, {"top", true}}}};
}

}  // namespace dovira
