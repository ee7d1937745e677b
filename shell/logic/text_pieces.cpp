/*
 * Parses "I/N" piece numbers and joins numbered text pieces per sender, keeping a map of
 * unfinished texts. add checks each piece against the sender's expected next number and total, and
 * appends it until the last piece returns the whole text. Any mismatch discards that sender's
 * progress.
 */
#include "shell/logic/text_pieces.h"

#include <charconv>

namespace dovira {

std::optional<std::pair<unsigned, unsigned>> piece_number(std::string_view number) {
  auto slash = number.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto read = [](std::string_view digits) -> std::optional<unsigned> {
    // Empty parts, leading zeros and more than six digits are refused, so "01/3" and "1/" fail;
    // six digits always fit in unsigned.
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return std::nullopt;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The parse must consume every character, so "1a/3" fails.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
  };
  auto i = read(number.substr(0, slash));
  auto n = read(number.substr(slash + 1));
  if (!i || !n || *i > *n || *n > TextPieces::kMaxPieces) return std::nullopt;
  return std::make_pair(*i, *n);
}

TextPieces::Result TextPieces::add(const std::string& sender, std::string_view number, std::string piece) {
  auto at = piece_number(number);
  if (!at) {
    open_.erase(sender);
    return {Step::kBad, {}};
  }
  auto [i, n] = *at;
  if (i == 1) {
    // Senders that never finished (a window closed halfway) do not pile up.
    if (!open_.count(sender) && open_.size() >= kMaxOpen) open_.clear();
    open_[sender] = Open{{}, 1, n};
  }
  auto it = open_.find(sender);
  if (it == open_.end() || it->second.count != n || it->second.next != i) {
    open_.erase(sender);
    return {Step::kBad, {}};
  }
  Open& o = it->second;
  // A one-piece text ("1/1") starts and finishes in the same call.
  if (i == n) {
    std::string text = std::move(o.text);
    text += piece;
    open_.erase(it);
    return {Step::kWhole, std::move(text)};
  }
  o.text += piece;
  o.next = i + 1;
  return {Step::kMore, {}};
}

}  // namespace dovira
