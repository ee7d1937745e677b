// Reading a command's arguments at the channel's edge, and the channel's sender rule. Errors use
// the channel's fixed forms:
//   invalid args `KEY` for command `COMMAND`: REASON
// where REASON is "command COMMAND missing required key KEY", the JSON reader's type message, or
// "command COMMAND expected a value for key KEY but the IPC call used a bytes payload".
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovira {

class ArgReader {
 public:
  // args: the call's JSON arguments (must outlive the reader); raw: the call carried a raw body.
  ArgReader(std::string command, const nlohmann::json& args, bool raw)
      : command_(std::move(command)), args_(args), raw_(raw) {}

  // Each returns nullopt and records the first error when the key is missing or mistyped.
  std::optional<std::string> text(std::string_view key);
  std::optional<bool> boolean(std::string_view key);
  // Any JSON value (null included).
  std::optional<nlohmann::json> value(std::string_view key);
  std::optional<std::vector<std::string>> text_list(std::string_view key);
  // A bool that may be missing (or null): nullopt-in-optional means "not given".
  std::optional<std::optional<bool>> optional_boolean(std::string_view key);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const nlohmann::json* lookup(std::string_view key, bool required);
  void fail(std::string_view key, const std::string& reason);
  std::string command_;
  const nlohmann::json& args_;
  bool raw_;
  std::string error_;
};

// The JSON reader's description of a value of the wrong type, e.g.
// invalid type: string "x", expected a boolean
std::string json_type_error(const nlohmann::json& value, std::string_view expected);

// The channel answers only the shell's own pages: a POST carrying this run's key, from the
// shell's origin (origin: the request's Origin header, null when it has none), made by one of the
// shell's web views.
bool sender_allowed(std::string_view method, const char* key, std::string_view run_key, const char* origin,
                    std::string_view own_origin, bool known_view);

}  // namespace dovira
