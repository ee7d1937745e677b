// JSON from the network and from the shell's own store files, read strictly: exactly one value with
// only white space around it, no byte-order mark, nested at most 128 levels, and no key given twice
// in one object (nlohmann's reader would silently keep the last one).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace dovira {

std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// The deepest nesting of arrays and objects in a JSON text, found without recursion (strings
// skipped), so that a parser never has to meet hostile nesting.
int json_nesting_depth(std::string_view text);

}  // namespace dovira
