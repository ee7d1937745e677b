// JSON texts the shell accepts and writes: one value, nested at most 128 levels; free values are
// written compactly with every object's keys in byte order.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace dovira {

inline constexpr int kMaxJsonDepth = 128;

// The value of a text that is exactly one JSON value (white space around it allowed), nested at
// most kMaxJsonDepth levels; nullopt otherwise.
std::optional<nlohmann::json> parse_json_text(std::string_view text);
bool is_json_text(std::string_view text);

// No white space; object keys in byte order at every depth (nlohmann's object map sorts them).
std::string compact_json(const nlohmann::json& value);

// Equality of JSON values that never equates a number written with a fraction or exponent with one
// written without (3 and 3.0 differ); objects and arrays compare element by element.
bool json_same(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace dovira
