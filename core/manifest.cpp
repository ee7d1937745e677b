/*
 * Reads the two update manifests and decides what is offered. parse_content_manifest takes strict
 * JSON, either an object or a positional array, and sends every value through set_field, which
 * type-checks it against the field it fills. parse_shell_manifest reads an object and keeps only
 * the entry for one platform. Both parsers require is_safe_version_text. content_offer compares
 * versions with update_order so build metadata breaks ties, skips versions listed as bad, enforces
 * min_shell and places the device in a stable 0..99 rollout bucket.
 */
#include "core/manifest.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/strict_json.h"

namespace dovira {
namespace {

using nlohmann::json;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Versions passed to the offer rules are trimmed before parsing, unlike the manifest's own version
// check.
std::optional<SemVer> parse_trimmed(std::string_view text) { return SemVer::parse(trim(text)); }

// The array form fills kFields[i] from element i, so its first four elements are the required
// version, url, sha256 and sig.
constexpr std::string_view kFields[] = {"version", "url", "sha256", "sig", "size", "min_shell", "notes", "critical", "rollout"};

// Fills one field from its JSON value; false when the value does not fit the field.
bool set_field(ContentManifest& m, std::string_view key, const json& v) {
  // A field cannot arrive twice: in the object form strict JSON refuses repeated keys, and in the
  // array form each index names a different field.
  if (key == "version" || key == "url" || key == "sha256" || key == "sig" || key == "notes") {
    if (!v.is_string()) return false;
    std::string s = v.get<std::string>();
    if (key == "version") m.version = std::move(s);
    else if (key == "url") m.url = std::move(s);
    else if (key == "sha256") m.sha256 = std::move(s);
    else if (key == "sig") m.sig = std::move(s);
    else m.notes = std::move(s);
    return true;
  }
  if (key == "size") {
    // Only non-negative integers pass; -1 and 12.0 are held as other number types and are refused.
    if (!v.is_number_unsigned()) return false;
    m.size = v.get<uint64_t>();
    return true;
  }
  if (key == "min_shell") {
    // An explicit null is accepted and leaves no minimum shell.
    if (v.is_null()) m.min_shell.reset();
    else if (v.is_string()) m.min_shell = v.get<std::string>();
    else return false;
    return true;
  }
  if (key == "critical") {
    if (!v.is_boolean()) return false;
    m.critical = v.get<bool>();
    return true;
  }
  if (key == "rollout") {
    // The range is checked before the narrowing cast, so 256 is refused instead of wrapping to 0.
    if (!v.is_number_unsigned() || v.get<uint64_t>() > 255) return false;
    m.rollout = static_cast<uint8_t>(v.get<uint64_t>());
    return true;
  }
  // Unknown keys are tolerated only in the object form; array indices never go past the nine names
  // in the table.
  return true;  // keys not in the table are skipped
}

}  // namespace

bool is_safe_version_text(std::string_view text) {
  // Length and ".." are checked first; the character set still admits every SemVer, and parse then
  // confirms the text is a real version.
  if (text.empty() || text.size() > 64 || text.find("..") != std::string_view::npos) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-'))
      return false;
  return SemVer::parse(text).has_value();
}

std::optional<ContentManifest> parse_content_manifest(std::string_view body) {
  auto value = parse_strict_json(body);
  if (!value) return std::nullopt;
  ContentManifest m;
  if (value->is_object()) {
    // Required keys are checked before any value is read, so a partly filled manifest is never
    // returned.
    for (std::string_view required : {"version", "url", "sha256", "sig"})
      if (!value->contains(required)) return std::nullopt;
    for (auto it = value->begin(); it != value->end(); ++it)
      if (!set_field(m, it.key(), it.value())) return std::nullopt;
  } else if (value->is_array()) {
    // Four to nine values: the required fields, then any prefix of the optional ones; five values
    // add size only.
    if (value->size() < 4 || value->size() > 9) return std::nullopt;
    for (size_t i = 0; i < value->size(); ++i)
      if (!set_field(m, kFields[i], (*value)[i])) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Checked untrimmed, so " 1.0.0" is refused.
  if (!is_safe_version_text(m.version)) return std::nullopt;
  return m;
}

unsigned rollout_bucket(std::string_view device_id, std::string_view version) {
  std::string text(device_id);
  text += '|';
  text.append(version);
  // The first 8 hex digits give a number of at most 0xffffffff, which fits unsigned long; for
  // example "0000012c" is 300, which falls in bucket 0.
  std::string hex = sha256_hex(text).substr(0, 8);
  return static_cast<unsigned>(std::stoul(hex, nullptr, 16) % 100);
}

std::optional<ContentOffer> content_offer(const ContentManifest& m, std::string_view content_version,
                                          std::string_view shell_version, const std::vector<std::string>& bad,
                                          std::string_view device_id) {
  auto offered = parse_trimmed(m.version), in_use = parse_trimmed(content_version), shell = parse_trimmed(shell_version);
  if (!offered || !in_use || !shell) return std::nullopt;
  if (!offered->newer_than(*in_use)) return std::nullopt;
  if (std::find(bad.begin(), bad.end(), m.version) != bad.end()) return std::nullopt;
  if (m.min_shell)
    if (auto min = parse_trimmed(*m.min_shell); min && shell->update_order(*min) < 0) return std::nullopt;
  // Critical manifests skip the rollout; otherwise the bucket must be below rollout, so 100 admits
  // every device and 0 admits none, and bucket 37 is offered at rollout 40 but not at 37.
  if (!m.critical && rollout_bucket(device_id, m.version) >= m.rollout) return std::nullopt;
  return ContentOffer{m.critical, m.notes, m.size, m.version};
}

std::string_view shell_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

std::optional<ShellManifest> parse_shell_manifest(std::string_view body, std::string_view platform) {
  auto value = parse_strict_json(body);
  if (!value || !value->is_object()) return std::nullopt;
  const json& v = *value;
  ShellManifest m;
  if (!v.contains("version") || !v["version"].is_string()) return std::nullopt;
  m.version = v["version"].get<std::string>();
  if (!is_safe_version_text(m.version)) return std::nullopt;
  if (v.contains("notes")) {
    if (v["notes"].is_string()) m.notes = v["notes"].get<std::string>();
    else if (!v["notes"].is_null()) return std::nullopt;
  }
  // A critical value of another type is ignored rather than refused, unlike notes.
  if (v.contains("critical") && v["critical"].is_boolean()) m.critical = v["critical"].get<bool>();
  if (!v.contains("platforms") || !v["platforms"].is_object()) return std::nullopt;
  // Only this platform's entry is validated; entries for other platforms can hold anything.
  auto entry = v["platforms"].find(std::string(platform));
  if (entry == v["platforms"].end() || !entry->is_object()) return std::nullopt;
  const json& e = *entry;
  if (!e.contains("url") || !e["url"].is_string() || !e.contains("signature") || !e["signature"].is_string())
    return std::nullopt;
  m.url = e["url"].get<std::string>();
  m.signature = e["signature"].get<std::string>();
  return m;
}

bool shell_update_newer(const ShellManifest& m, const SemVer& running) {
  auto v = SemVer::parse(m.version);
  // An unparsable version is never newer.
  return v && v->newer_than(running);
}

}  // namespace dovira
