/*
 * Tests window label handling: which labels name document windows, which start page a label gets,
 * how document labels are ordered, and where a new window is cascaded.
 */
#include "shell/logic/labels.h"

#include <gtest/gtest.h>

using namespace dovira;

TEST(Labels, DocumentLabels) {
  struct Case {
    const char* label;
    bool doc;
  } cases[] = {{"main", true}, {"w0", true},   {"w007", true},    {"w1", true},         {"w", false},
               {"W1", false},  {"w1a", false}, {"main2", false},  {"sticky-abc", false}, {"", false},
               {"w-1", false}, {"Main", false}};
  // Document labels are exactly "main" or a lower-case "w" followed by one or more digits, with
  // nothing else.
  for (const auto& c : cases) EXPECT_EQ(is_doc_label(c.label), c.doc) << c.label;
}

TEST(Labels, StartPage) {
  struct Case {
    const char* label;
    const char* page;
  } cases[] = {{"main", "/boot.html"},
               {"w3", "/boot.html"},
               {"sticky-n1", "/sticky.html"},
               {"sticky-A_b-9", "/sticky.html"},
               {"sticky-", "/boot.html"},
               {"sticky-a b", "/boot.html"},
               {"sticky-../x", "/boot.html"},
               {"Sticky-n1", "/boot.html"},
               {"xsticky-n1", "/boot.html"},
               {"", "/boot.html"}};
  // The sticky page needs "sticky-" followed by at least one letter, digit, underscore or hyphen.
  // Anything else gets the boot page.
  for (const auto& c : cases) EXPECT_EQ(start_page(c.label), c.page) << c.label;
  // The part after "sticky-" may be 40 characters long but not 41.
  EXPECT_EQ(start_page("sticky-" + std::string(40, 'a')), "/sticky.html");
  EXPECT_EQ(start_page("sticky-" + std::string(41, 'a')), "/boot.html");
}

TEST(Labels, Order) {
  EXPECT_EQ(order_doc_labels({"w3", "main"}), (std::vector<std::string>{"main", "w3"}));
  // Labels sort as byte strings, so "w10" precedes "w2", and labels that are not document labels
  // are dropped.
  EXPECT_EQ(order_doc_labels({"w2", "w10", "main"}), (std::vector<std::string>{"main", "w10", "w2"}));
  EXPECT_EQ(order_doc_labels({"sticky-1", "w1"}), (std::vector<std::string>{"w1"}));
  EXPECT_TRUE(order_doc_labels({"sticky-1"}).empty());
  EXPECT_TRUE(doc_window_order("w1", "w10"));
  // The order is strict: no label comes before itself.
  EXPECT_FALSE(doc_window_order("main", "main"));
}

TEST(Labels, CascadeCyclesEverySixWindows) {
  // The counter after taking w1..w7 is 2..8; offsets 96, 128, 160, 192, 32, 64, 96.
  const double expected[] = {96, 128, 160, 192, 32, 64, 96};
  for (unsigned n = 1; n <= 7; ++n) {
    // The offset is 32 times (counter + 1) for a counter from 0 to 5. For example, counter 2 gives
    // 96 and counter 0 gives 32.
    auto [x, y] = cascade_position(100, 50, 1.0, (n + 1) % 6);
    EXPECT_EQ(x, 100 + expected[n - 1]) << "w" << n;
    EXPECT_EQ(y, 50 + expected[n - 1]) << "w" << n;
  }
  // At scale 2.0 the base 200,100 acts as 100,50 before the same 96 offset is added.
  auto [x, y] = cascade_position(200, 100, 2.0, 2);
  EXPECT_EQ(x, 100 + 96);
  EXPECT_EQ(y, 50 + 96);
}
