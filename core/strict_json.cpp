/*
 * Parses JSON with nlohmann after two pre-checks: a byte-order-mark test and a depth scan that
 * does not recurse. A parse callback keeps one key set per open container and throws out of the
 * parser when an object repeats a key.
 */
#include "core/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace dovira {
namespace {

constexpr int kMaxDepth = 128;
struct Refused {};

}  // namespace

// Brackets are counted only outside strings, and backslash escapes are tracked so an escaped quote
// does not end a string; unbalanced text is left for the parser to refuse.
int json_nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  if (json_nesting_depth(text) > kMaxDepth) return std::nullopt;
  // One set of keys per open container (arrays hold an unused set).
  std::vector<std::set<std::string>> keys;
  // Returns true for every event so nothing is discarded; a duplicate key is reported by the
  // exception instead.
  auto callback = [&keys](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        keys.emplace_back();
        break;
      case E::object_end:
      case E::array_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case E::key:
        if (keys.empty() || !keys.back().insert(parsed.get<std::string>()).second) throw Refused{};
        break;
      case E::value:
        break;
    }
    return true;
  };
  try {
    // With exceptions switched off, a syntax error yields a discarded value, which is turned into
    // nullopt.
    auto value = nlohmann::json::parse(text.begin(), text.end(), callback, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace dovira
