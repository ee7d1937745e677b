// The paper a page asks for in its @page rule, read from the rule's size and margin values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovira {

struct PrintPaper {
  double width_mm = 210;   // as the sheet lies in the printer: width < height for portrait paper
  double height_mm = 297;
  bool landscape = false;  // the page is the paper turned on its side
  double margin_mm = 0;
};

// Reads a CSS page size ("210mm 297mm", "A4 landscape", "letter", "21cm 29.7cm", "landscape")
// and margin ("0", "8mm", empty). Unknown or out-of-range values give nothing; the caller keeps
// the default paper.
std::optional<PrintPaper> parse_page_rule(std::string_view size, std::string_view margin);

// The name of the PDF file proposed for a print to a file: the page's title as a file name (without
// the characters a file name cannot hold, at most 120 characters), "Dokumen" when nothing is left,
// with ".pdf" added.
std::string print_file_name(std::string_view title);

}  // namespace dovira
