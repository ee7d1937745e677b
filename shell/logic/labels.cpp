/*
 * Classifies window labels as document or sticky-note windows, orders document windows with "main"
 * first, and computes a cascaded position for a new window.
 */
#include "shell/logic/labels.h"

#include <algorithm>

#include "shell/logic/notes_store.h"

namespace dovira {

bool is_doc_label(std::string_view label) {
  if (label == kMainLabel) return true;
  // "w" alone fails the size check; "w12a" fails on the 'a'.
  if (label.size() < 2 || label[0] != 'w') return false;
  return std::all_of(label.begin() + 1, label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view start_page(std::string_view label) {
  // The prefix with an invalid id, such as "sticky-" alone, still gets the loader page.
  bool sticky = label.substr(0, kStickyPrefix.size()) == kStickyPrefix && valid_note_id(label.substr(kStickyPrefix.size()));
  return sticky ? "/sticky.html" : "/boot.html";
}

bool doc_window_order(std::string_view a, std::string_view b) {
  bool a_main = a == kMainLabel, b_main = b == kMainLabel;
  if (a_main != b_main) return a_main;
  return a < b;
}

std::vector<std::string> order_doc_labels(const std::vector<std::string>& labels) {
  std::vector<std::string> docs;
  for (const auto& l : labels)
    if (is_doc_label(l)) docs.push_back(l);
  std::stable_sort(docs.begin(), docs.end(),
                   [](const std::string& a, const std::string& b) { return doc_window_order(a, b); });
  return docs;
}

std::pair<double, double> cascade_position(int x, int y, double scale, unsigned k) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(scale > 0)) scale = 1.0;
  // k 0 to 5 gives offsets 32 to 192 and k 6 starts again at 32; x 200, scale 2, k 1 gives 100 +
  // 64 = 164.
  double offset = 32.0 * (k % 6) + 32.0;
  return {x / scale + offset, y / scale + offset};
}

}  // namespace dovira
