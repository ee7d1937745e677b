// Window labels: which windows are document windows, their order, and where a new one is placed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovira {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kStickyPrefix = "sticky-";

// "main", or "w" followed by one or more ASCII digits.
bool is_doc_label(std::string_view label);

// The page a window starts on: a sticky-note window ("sticky-" and a valid note id) loads the
// sticky-note page, which holds only what it shows; every other window loads the loader.
std::string_view start_page(std::string_view label);

// "main" first; other labels by byte-wise comparison ("w10" before "w2").
bool doc_window_order(std::string_view a, std::string_view b);

// The document labels among the given ones, ordered (stable).
std::vector<std::string> order_doc_labels(const std::vector<std::string>& labels);

// Logical position of a new document window cascaded from an anchor window at physical
// (x, y) with the given scale, where k is the window counter after taking the number, modulo 6.
std::pair<double, double> cascade_position(int x, int y, double scale, unsigned k);

}  // namespace dovira
