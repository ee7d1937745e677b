/*
 * Pins the reassembly of texts that arrive in numbered pieces "k/n" from several senders: strict
 * parsing of the number, gathering per sender in order, discarding on any piece out of order, and
 * a bound on senders with unfinished texts. TextPieces::add answers kMore while pieces are still
 * due, kWhole with the joined text on the last one, and kBad when the gathered text is thrown
 * away.
 */
#include "shell/logic/text_pieces.h"

#include <gtest/gtest.h>

using namespace dovira;
using Step = TextPieces::Step;

// Only plain digits without leading zeros, signs or spaces are taken, with 1 <= k <= n <= 100000.
TEST(TextPieces, NumbersAreStrict) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"1/1", true},   {"1/3", true},    {"3/3", true},   {"100000/100000", true},
      {"4/3", false},  {"0/3", false},   {"01/3", false}, {"1/03", false},
      {"1/", false},   {"/3", false},    {"13", false},   {"1/3/4", false},
      {"-1/3", false}, {"+1/3", false},  {" 1/3", false}, {"1/100001", false},
      {"1/3 ", false}, {"a/3", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(piece_number(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(piece_number("2/5"), std::make_pair(2u, 5u));
}

// Pieces from main and w1 interleave without mixing, because each sender has its own buffer and
// finishing one leaves the other open.
TEST(TextPieces, JoinsInOrderPerSender) {
  TextPieces p;
  EXPECT_EQ(p.add("main", "1/3", "{\"a\":").step, Step::kMore);
  EXPECT_EQ(p.add("w1", "1/2", "[1,").step, Step::kMore);
  EXPECT_EQ(p.add("main", "2/3", "\"x").step, Step::kMore);
  auto w1 = p.add("w1", "2/2", "2]");
  EXPECT_EQ(w1.step, Step::kWhole);
  EXPECT_EQ(w1.text, "[1,2]");
  auto main = p.add("main", "3/3", "y\"}");
  EXPECT_EQ(main.step, Step::kWhole);
  EXPECT_EQ(main.text, "{\"a\":\"xy\"}");
  EXPECT_EQ(p.open_count(), 0u);
  EXPECT_EQ(p.add("main", "1/1", "{}").text, "{}");
}

// After a kBad the sender's text is gone, so the next piece fails too for lack of piece 1, while a
// repeated 1/n starts over rather than failing.
TEST(TextPieces, OutOfOrderDropsTheText) {
  struct Case {
    std::vector<std::pair<const char*, Step>> steps;
  } cases[] = {
      {{{"2/2", Step::kBad}}},                                              // no first piece
      {{{"1/3", Step::kMore}, {"3/3", Step::kBad}, {"2/3", Step::kBad}}},   // a piece skipped
      {{{"1/3", Step::kMore}, {"2/4", Step::kBad}}},                        // another count
      {{{"1/2", Step::kMore}, {"1/2", Step::kMore}, {"2/2", Step::kWhole}}},  // started over
      {{{"1/2", Step::kMore}, {"x", Step::kBad}, {"2/2", Step::kBad}}},     // malformed
  };
  for (const auto& c : cases) {
    TextPieces p;
    int k = 0;
    for (const auto& [number, step] : c.steps) EXPECT_EQ(p.add("main", number, "p").step, step) << number << " step " << k++;
  }
  TextPieces p;
  p.add("main", "1/2", "old");
  p.drop("main");
  EXPECT_EQ(p.add("main", "2/2", "new").step, Step::kBad) << "a whole text ends the gathered one";
}

// Filling kMaxOpen senders and then starting an unknown one clears all the others, so only the
// newcomer stays open.
TEST(TextPieces, UnfinishedSendersAreBounded) {
  TextPieces p;
  for (size_t i = 0; i < TextPieces::kMaxOpen; i++) p.add("w" + std::to_string(i), "1/2", "x");
  EXPECT_EQ(p.open_count(), TextPieces::kMaxOpen);
  p.add("w0", "1/2", "again");
  EXPECT_EQ(p.open_count(), TextPieces::kMaxOpen) << "a known sender starting over keeps the others";
  p.add("new", "1/2", "x");
  EXPECT_EQ(p.open_count(), 1u);
}
