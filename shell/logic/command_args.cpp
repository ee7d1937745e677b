/*
 * ArgReader reads typed arguments from one command's JSON. Every accessor goes through lookup,
 * which refuses all keys when the call carried a raw body and records a missing-key error for
 * required keys. fail keeps only the first error, so after the first failure each later read
 * returns nullopt and the caller can check failed() once after reading everything. json_type_error
 * builds the type message. sender_allowed separately checks the request's method, key, origin and
 * view.
 */
#include "shell/logic/command_args.h"

#include <sodium.h>

namespace dovira {

std::string json_type_error(const nlohmann::json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case nlohmann::json::value_t::null: found = "null"; break;
    // For example, false gives "boolean `false`", and an expected "a string" then yields "invalid
    // type: boolean `false`, expected a string".
    case nlohmann::json::value_t::boolean: found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
    case nlohmann::json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
    // dump() keeps the JSON quotes and escapes, so "x" appears as string "x" with its quotes.
    case nlohmann::json::value_t::string: found = "string " + value.dump(); break;
    case nlohmann::json::value_t::array: found = "sequence"; break;
    case nlohmann::json::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

void ArgReader::fail(std::string_view key, const std::string& reason) {
  // The first error wins: if text("a") is missing and boolean("b") is then mistyped, only the
  // message about a is kept.
  if (!error_.empty()) return;
  error_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

const nlohmann::json* ArgReader::lookup(std::string_view key, bool required) {
  // Once an error is recorded, lookup adds no new message and returns null, so every accessor
  // short-circuits.
  if (!error_.empty()) return nullptr;
  if (raw_) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
    return nullptr;
  }
  // Arguments that are not an object (an array, null) act as if every key is missing.
  if (args_.is_object()) {
    auto it = args_.find(std::string(key));
    if (it != args_.end()) return &*it;
  }
  if (required) fail(key, "command " + command_ + " missing required key " + std::string(key));
  return nullptr;
}

std::optional<std::string> ArgReader::text(std::string_view key) {
  const nlohmann::json* v = lookup(key, true);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    fail(key, json_type_error(*v, "a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<nlohmann::json> ArgReader::value(std::string_view key) {
  const nlohmann::json* v = lookup(key, true);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<bool> ArgReader::boolean(std::string_view key) {
  const nlohmann::json* v = lookup(key, true);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    fail(key, json_type_error(*v, "a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<std::vector<std::string>> ArgReader::text_list(std::string_view key) {
  const nlohmann::json* v = lookup(key, true);
  if (!v) return std::nullopt;
  if (!v->is_array()) {
    fail(key, json_type_error(*v, "a sequence"));
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const auto& e : *v) {
    if (!e.is_string()) {
      fail(key, json_type_error(e, "a string"));
      return std::nullopt;
    }
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::optional<std::optional<bool>> ArgReader::optional_boolean(std::string_view key) {
  // A raw body still records the bytes-payload error through lookup, even though the key is
  // optional.
  if (raw_) {
    lookup(key, false);
    return std::nullopt;
  }
  const nlohmann::json* v = lookup(key, false);
  // This catches an error recorded by an earlier read, because lookup then returns null without
  // adding anything.
  if (failed()) return std::nullopt;
  // A missing key and an explicit null both mean "not given": the outer optional is engaged and
  // the inner one is empty.
  if (!v || v->is_null()) return std::optional<std::optional<bool>>(std::in_place, std::nullopt);
  if (!v->is_boolean()) {
    fail(key, json_type_error(*v, "a boolean"));
    return std::nullopt;
  }
  return std::optional<std::optional<bool>>(std::in_place, v->get<bool>());
}

bool sender_allowed(std::string_view method, const char* key, std::string_view run_key, const char* origin,
                    std::string_view own_origin, bool known_view) {
  if (method != "POST" || !key || !known_view) return false;
  // WebKit sends no Origin on a same-origin request and always sends one on a cross-origin request
  // ("null" from data: and sandboxed frames), so an absent Origin means the shell's own origin.
  if (origin && std::string_view(origin) != own_origin) return false;
  // The length check runs first because sodium_memcmp reads run_key.size() bytes from both
  // buffers. An empty run key refuses every request, including an empty key.
  std::string_view given(key);
  // Compared in constant time so the key cannot be guessed byte by byte.
  return given.size() == run_key.size() && !run_key.empty() &&
         sodium_memcmp(given.data(), run_key.data(), run_key.size()) == 0;
}

}  // namespace dovira
