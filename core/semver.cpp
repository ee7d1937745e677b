/*
 * Parses, prints and orders semantic versions. parse removes build metadata at the first '+', then
 * pre-release identifiers at the first '-' of what remains, and requires exactly three numeric
 * parts without leading zeros. operator<=> applies SemVer precedence and ignores build;
 * update_order adds build metadata as a final tie-break. Both compare dot-separated identifiers
 * through compare_idents.
 */
#include "core/semver.h"

#include <charconv>

namespace dovira {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<uint64_t> parse_number(std::string_view s) {
  // Leading zeros are refused except for "0" itself; from_chars fails above 2^64-1, so
  // 18446744073709551616 is refused.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool valid_ident(std::string_view s, bool numeric_no_leading_zero) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  // Purely numeric pre-release identifiers may not start with 0 ("01" fails); build identifiers
  // may, and "0a" passes as alphanumeric.
  if (numeric_no_leading_zero && is_digits(s) && s.size() > 1 && s[0] == '0') return false;
  return true;
}

// Empty pieces are kept: "1..2" gives three parts with an empty middle, which the validators then
// refuse, and an empty string gives one empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t i = s.find(sep, start);
    out.push_back(s.substr(start, i == std::string_view::npos ? std::string_view::npos : i - start));
    if (i == std::string_view::npos) break;
    start = i + 1;
  }
  return out;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // Build is removed first so that a '-' inside build metadata, as in 1.0.0+b-1, does not start a
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (auto part : split(build, '.'))
      if (!valid_ident(part, false)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first '-' starts the pre-release; later ones belong to identifiers, so 1.0.0-rc-1 has
  // the one identifier "rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!valid_ident(part, true)) return std::nullopt;
      v.pre.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto nums = split(text, '.');
  if (nums.size() != 3) return std::nullopt;
  auto a = parse_number(nums[0]), b = parse_number(nums[1]), c = parse_number(nums[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

std::string SemVer::str() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre.size(); ++i) s += (i ? "." : "-") + pre[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

namespace {
std::strong_ordering compare_idents(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // Numeric identifiers without leading zeros compare by length, then by text, which matches
      // numeric order without overflow: "9" ranks below "10".
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier ranks below an alphanumeric one.
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // When one list is a prefix of the other, the longer one ranks higher: alpha ranks below
  // alpha.1.
  return a.size() <=> b.size();
}
}  // namespace

std::strong_ordering SemVer::update_order(const SemVer& o) const {
  if (auto c = *this <=> o; c != 0) return c;
  // If either build is empty, the side that has a build ranks higher, and two empty builds are
  // equal.
  if (build.empty() || o.build.empty()) return !build.empty() <=> !o.build.empty();
  return compare_idents(split(build, '.'), split(o.build, '.'));
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  // A version without pre-release identifiers ranks above one with them.
  if (pre.empty() || o.pre.empty()) return !o.pre.empty() <=> !pre.empty();
  return compare_idents(std::vector<std::string_view>(pre.begin(), pre.end()),
                        std::vector<std::string_view>(o.pre.begin(), o.pre.end()));
}

}  // namespace dovira
