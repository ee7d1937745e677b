/*
 * Tests parse_page_rule and print_file_name. parse_page_rule reads a page size and margin into
 * millimetres, storing width no larger than height plus a landscape flag. print_file_name turns a
 * document title into a PDF file name.
 */
#include "shell/logic/print_page.h"

#include <gtest/gtest.h>

using namespace dovira;

TEST(PrintPage, SizesAndOrientation) {
  struct Case {
    const char* size;
    const char* margin;
    double w, h;
    bool landscape;
    double margin_mm;
  } cases[] = {
      {"210mm 297mm", "0", 210, 297, false, 0},
      {"297mm 210mm", "0", 210, 297, true, 0},
      {"215mm 330mm", "0", 215, 330, false, 0},
      {"330mm 215mm", "0", 215, 330, true, 0},
      {"216mm 356mm", "", 216, 356, false, 0},
      {"A4 landscape", "8mm", 210, 297, true, 8},
      {"a4", "0", 210, 297, false, 0},
      {"landscape A5", "0", 148, 210, true, 0},
      {"Letter", "0", 215.9, 279.4, false, 0},
      {"21cm 29.7cm", "1cm", 210, 297, false, 10},
      {"landscape", "", 210, 297, true, 0},
      {"  ", "", 210, 297, false, 0},
      {"100mm", "0", 100, 100, false, 0},
  };
  // A wider-than-tall pair or the landscape keyword sets landscape. Names ignore case and cm
  // converts to mm. A blank size means A4 portrait, one length gives a square, and an empty margin
  // is 0.
  for (const auto& c : cases) {
    auto p = parse_page_rule(c.size, c.margin);
    ASSERT_TRUE(p.has_value()) << c.size;
    EXPECT_DOUBLE_EQ(p->width_mm, c.w) << c.size;
    EXPECT_DOUBLE_EQ(p->height_mm, c.h) << c.size;
    EXPECT_EQ(p->landscape, c.landscape) << c.size;
    EXPECT_DOUBLE_EQ(p->margin_mm, c.margin_mm) << c.size;
  }
}

TEST(PrintPage, RefusesWhatItCannotRead) {
  struct Case {
    const char* size;
    const char* margin;
  } cases[] = {
      {"210 297", "0"},        {"A4 210mm", "0"},    {"A4 A5", "0"},         {"-210mm 297mm", "0"},
      {"1mm 2mm", "0"},        {"210mm 297mm 1mm", "0"}, {"huge", "0"},    {"210mm 9999mm", "0"},
      {"210mm 297mm", "8mm 9mm"}, {"210mm 297mm", "200mm"}, {"210mm 297mm", "x"}, {"nanmm 297mm", ""},
  };
  // No value comes back for bare numbers, a name mixed with a length or another name, a third
  // value, two margins, unknown words, NaN, or sizes and margins out of range.
  for (const auto& c : cases) EXPECT_FALSE(parse_page_rule(c.size, c.margin).has_value()) << c.size << " / " << c.margin;
}

TEST(PrintFileName, TheDocumentsNameAsAFileName) {
  struct Case {
    std::string title, expected;
  } cases[] = {
      {"Laporan Akhir", "Laporan Akhir.pdf"},
      {"a/b:c*d?e\"f<g>h|i\\j", "a b c d e f g h i j.pdf"},
      {"  Rapat.  ", "Rapat.pdf"},
      {"..", "Dokumen.pdf"},
      {"", "Dokumen.pdf"},
      {"baris\nbaru\tdan", "baris baru dan.pdf"},
      {"Catatan é ü 漢字", "Catatan é ü 漢字.pdf"},
      {"\xff\xfe", "\xEF\xBF\xBD\xEF\xBF\xBD.pdf"},
      {std::string(130, 'x'), std::string(120, 'x') + ".pdf"},
      {std::string(60, 'x') + std::string(70 * 1, ' ') + "y", std::string(60, 'x') + ".pdf"},
  };
  // Reserved and control characters become single spaces, and outer spaces and trailing dots are
  // trimmed. A name left empty or as dots gets a fallback, and each invalid byte is replaced. The
  // 131-character title ends as 60 x because the cut to 120 characters comes before trimming.
  for (const auto& c : cases) EXPECT_EQ(print_file_name(c.title), c.expected) << c.title;
  // Cut on a character boundary.
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "é";
  std::string cut;
  for (int i = 0; i < 120; ++i) cut += "é";
  EXPECT_EQ(print_file_name(wide), cut + ".pdf");
}
