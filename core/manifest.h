// The update server's manifests: the content manifest (a new office page, signed with Ed25519) and the
// shell manifest (a new executable, signed with minisign), read strictly, and the rules that decide
// what is offered to this installation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/semver.h"

namespace dovira {

// A version text from outside that may name a file: a semantic version written only with
// [0-9A-Za-z.+-], no "..", at most 64 characters. Nothing is trimmed.
bool is_safe_version_text(std::string_view text);

struct ContentManifest {
  std::string version;
  std::string url;
  std::string sha256;
  std::string sig;
  uint64_t size = 0;
  std::optional<std::string> min_shell;
  std::string notes;
  bool critical = false;
  uint8_t rollout = 100;
};

// One JSON object (or an array of 4 to 9 values in field order); a key given twice, a missing
// required field, a value of the wrong type or out of range, or an unsafe version text: nullopt.
std::optional<ContentManifest> parse_content_manifest(std::string_view body);

// 0..99: the first 8 hexadecimal digits of SHA-256("{device}|{version}") modulo 100.
unsigned rollout_bucket(std::string_view device_id, std::string_view version);

struct ContentOffer {
  bool critical = false;
  std::string notes;
  uint64_t size = 0;
  std::string version;
};

// The offer of a manifest to this installation, or nullopt when it is not eligible: newer than the
// content in use, not marked bad, fit for this shell, inside the rollout (or critical).
std::optional<ContentOffer> content_offer(const ContentManifest& m, std::string_view content_version,
                                          std::string_view shell_version, const std::vector<std::string>& bad,
                                          std::string_view device_id);

// The shell manifest: a version, release notes and, for this platform, the package address and its
// minisign signature; "critical" is read when it is a bool.
struct ShellManifest {
  std::string version;
  std::string notes;
  bool critical = false;
  std::string url;
  std::string signature;
};

// The platform key of this build: "linux-x86_64", "linux-aarch64", ...
std::string_view shell_platform();

// nullopt when the body is not a valid shell manifest or names no package for this platform.
std::optional<ShellManifest> parse_shell_manifest(std::string_view body, std::string_view platform = shell_platform());

// Is the manifest's version newer than the running one (semantic-version precedence)?
bool shell_update_newer(const ShellManifest& m, const SemVer& running);

}  // namespace dovira
