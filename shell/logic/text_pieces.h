// A long text sent in numbered pieces, one request each ("I/N" from 1 to N, in order), joined per
// sender until its last piece arrives.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dovira {

class TextPieces {
 public:
  enum class Step { kMore, kWhole, kBad };
  struct Result {
    Step step;
    std::string text;  // the joined text (kWhole)
  };

  // Takes one piece from sender; a piece out of order or a malformed number drops what the sender
  // had gathered. A new first piece starts over.
  Result add(const std::string& sender, std::string_view number, std::string piece);
  // A whole text from sender: whatever it had gathered is dropped.
  void drop(const std::string& sender) { open_.erase(sender); }
  size_t open_count() const { return open_.size(); }

  // At most this many pieces to one text, and senders with an unfinished text at once.
  static constexpr unsigned kMaxPieces = 100000;
  static constexpr size_t kMaxOpen = 16;

 private:
  struct Open {
    std::string text;
    unsigned next = 1;
    unsigned count = 0;
  };
  std::map<std::string, Open> open_;
};

// "I/N" with 1 <= I <= N <= TextPieces::kMaxPieces, plain decimal digits; nullopt otherwise.
std::optional<std::pair<unsigned, unsigned>> piece_number(std::string_view number);

}  // namespace dovira
