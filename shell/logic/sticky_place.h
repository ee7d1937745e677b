// Where a sticky-note window opens and how big: pure rules over the note's stored sticky state and
// the monitors, all in logical pixels (GTK 3 reports window and monitor geometry in them already).
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovira {

inline constexpr int kStickyDefaultWidth = 280;
inline constexpr int kStickyDefaultHeight = 300;
inline constexpr int kStickyMinWidth = 180;
inline constexpr int kStickyMinHeight = 140;
inline constexpr int kStickyMaxSide = 1200;
inline constexpr const char* kStickyTitle = "Catatan tempel";

struct MonitorRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The inner size: st.w x st.h when they are numbers, else 280 x 300, each kept within its limits.
std::pair<int, int> sticky_size(const nlohmann::json& st);

// The stored position (st.x, st.y) when both are numbers and a monitor accepts it (the first one,
// in the order given, that holds x >= mx - 100, y >= my - 20, x < mx + mw - 60, y < my + mh - 60).
// monitors: nullopt when they cannot be listed; the stored position is then used as it is.
std::optional<std::pair<int, int>> sticky_stored_position(const nlohmann::json& st,
                                                          const std::optional<std::vector<MonitorRect>>& monitors);

// The cascade for the n-th sticky window (n = sticky windows open now) of the given width, near the
// top right corner of the primary monitor; nullopt without a primary monitor (the window system
// places the window).
std::optional<std::pair<int, int>> sticky_cascade(const std::optional<MonitorRect>& primary, int width, size_t open_count);

// Both rules together: the stored position when accepted, else the cascade.
std::optional<std::pair<int, int>> sticky_position(const nlohmann::json& st,
                                                   const std::optional<std::vector<MonitorRect>>& monitors,
                                                   const std::optional<MonitorRect>& primary, int width,
                                                   size_t open_count);

// The geometry a move or resize records in st: x, y, w, h rounded to whole numbers (halves away
// from zero), kept as floating-point JSON numbers; a value that is not finite becomes null. Other
// keys of st stay; st that is not an object starts empty.
void record_sticky_geometry(nlohmann::json& note, double x, double y, double width, double height);

// The sticky state is open: a note outside the trash whose st.open is the boolean true.
bool sticky_is_open(const nlohmann::json& note);

// The tray menu texts by notes language, in the order open, notes, sticky, quit.
std::vector<std::string> tray_menu_texts(std::string_view lang);

// A sticky note window's title until its page names it, in the page's language ("id", "en", "ms";
// Indonesian otherwise).
std::string sticky_window_title(std::string_view lang);

// The note the tray's "New sticky note" makes at the given times (id from the first).
nlohmann::json sticky_note_from_tray(int64_t id_ms, int64_t now);

}  // namespace dovira
