#include "shell/logic/json_text.h"

#include "core/strict_json.h"

namespace dovira {

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
  // A byte-order mark is not white space in JSON (nlohmann's reader would skip it).
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The depth is checked first so that the parser never recurses on hostile nesting.
  if (json_nesting_depth(text) > kMaxJsonDepth) return std::nullopt;
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool is_json_text(std::string_view text) { return parse_json_text(text).has_value(); }

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool json_same(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number_float() != b.is_number_float()) return false;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!json_same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_same(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace dovira
