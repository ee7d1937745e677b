// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) with the standard precedence rules.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovira {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  std::string build;             // ignored by ordering

  static std::optional<SemVer> parse(std::string_view text);
  std::string str() const;
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
  // The order of updates: as above, then build metadata as the last tie-break (none ranks lowest;
  // identifiers compared like pre-release ones), so 2.6.0+1 is newer than 2.6.0.
  std::strong_ordering update_order(const SemVer& other) const;
  bool newer_than(const SemVer& other) const { return update_order(other) > 0; }
};

}  // namespace dovira
