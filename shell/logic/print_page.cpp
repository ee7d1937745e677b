/*
 * Turns the size and margin values of a CSS @page rule into paper dimensions, and turns a page
 * title into a PDF file name. parse_page_rule splits the size value into lower-cased words and
 * matches each one against the orientation keywords, the named paper table and CSS lengths. It
 * then normalises explicit lengths so that width is the shorter side, checks the ranges, and reads
 * a single margin word. print_file_name repairs the title's UTF-8, replaces unusable characters,
 * trims the ends and cuts the name by characters rather than bytes.
 */
#include "shell/logic/print_page.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "shell/logic/text.h"

namespace dovira {
namespace {

// Splits on any ASCII whitespace and lower-cases each word, so "A4  Landscape" gives {"a4",
// "landscape"}; runs of spaces never produce empty words.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!w.empty()) out.push_back(std::move(w));
      // A moved-from string is in an unspecified state, so it is cleared before the next word is
      // gathered.
      w.clear();
    } else {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!w.empty()) out.push_back(std::move(w));
  return out;
}

// A CSS length in millimetres; bare 0 is allowed.
std::optional<double> length_mm(const std::string& w) {
  double v = 0;
  const char* b = w.data();
  const char* e = b + w.size();
  // The number must come first with no leading space or plus sign; whatever follows it is the
  // unit, so "29.7cm" gives 29.7 and "cm", which becomes 297 mm. The check !(v >= 0) also refuses
  // NaN.
  auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || !(v >= 0)) return std::nullopt;
  std::string_view unit(end, static_cast<size_t>(e - end));
  if (unit == "mm") return v;
  if (unit == "cm") return v * 10;
  if (unit == "in") return v * 25.4;
  // Uses 72 points and 96 pixels to the inch: 12pt is 12 * 25.4 / 72, about 4.23 mm, and 96px is
  // 25.4 mm.
  if (unit == "pt") return v * 25.4 / 72;
  if (unit == "px") return v * 25.4 / 96;
  // A number without a unit is accepted only when it is zero, so "0" passes and "5" is refused.
  if (unit.empty() && v == 0) return 0.0;
  return std::nullopt;
}

struct Named {
  const char* name;
  double w, h;
};
// Portrait width and height in millimetres for each name; the names are lower-case because they
// are matched against the lower-cased words.
constexpr Named kPapers[] = {{"a3", 297, 420}, {"a4", 210, 297}, {"a5", 148, 210}, {"b5", 176, 250},
                             {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6}, {"ledger", 279.4, 431.8}};

}  // namespace

std::optional<PrintPaper> parse_page_rule(std::string_view size, std::string_view margin) {
  // Starts as A4 portrait with no margin, so a size made only of orientation words keeps these
  // dimensions.
  PrintPaper p;
  auto ws = words(size);
  std::vector<double> lengths;
  bool named = false;
  bool turned = false;
  for (const auto& w : ws) {
    if (w == "landscape") {
      turned = true;
    } else if (w == "portrait" || w == "auto") {
    } else if (auto it = std::find_if(std::begin(kPapers), std::end(kPapers), [&](const Named& n) { return w == n.name; });
               it != std::end(kPapers)) {
      // A second paper name, as in "a4 letter", refuses the whole rule.
      if (named) return std::nullopt;
      named = true;
      p.width_mm = it->w;
      p.height_mm = it->h;
    } else if (auto mm = length_mm(w)) {
      lengths.push_back(*mm);
    } else {
      return std::nullopt;
    }
  }
  if (!lengths.empty()) {
    // Lengths cannot be combined with a paper name, and the size takes at most two lengths.
    if (named || lengths.size() > 2) return std::nullopt;
    double w = lengths[0];
    // A single length means a square page.
    double h = lengths.size() == 2 ? lengths[1] : lengths[0];
    // A page wider than tall is landscape paper: the sheet is fed the short way.
    p.landscape = w > h;
    p.width_mm = std::min(w, h);
    p.height_mm = std::max(w, h);
    // Example: "297mm 210mm landscape" first sets landscape because 297 > 210, then the keyword
    // turns it back, leaving portrait 210 x 297.
    if (turned) p.landscape = !p.landscape;
  } else {
    // A named or default paper is always stored upright; only the keyword turns it.
    p.landscape = turned;
  }
  // Checked on the normalised sides: the shorter side must be at least 10 mm and the longer at
  // most 5000 mm.
  if (p.width_mm < 10 || p.height_mm < 10 || p.height_mm > 5000) return std::nullopt;
  auto ms = words(margin);
  // Only one margin value is read; a value with several words is refused.
  if (ms.size() > 1) return std::nullopt;
  if (ms.size() == 1) {
    auto mm = length_mm(ms[0]);
    // The margins on both sides must leave some width: on 210 mm paper, a margin of 105 mm or more
    // is refused.
    if (!mm || *mm * 2 >= p.width_mm) return std::nullopt;
    p.margin_mm = *mm;
  }
  return p;
}

std::string print_file_name(std::string_view title) {
  // Repaired first so that the byte scan below can count characters by their lead bytes.
  std::string name = utf8_lossy(title);
  // Characters no file name should hold, and control characters, become spaces.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = ' ';
  // Leading spaces and dots are dropped, so "..report" becomes "report".
  auto first = name.find_first_not_of(" .");
  name = first == std::string::npos ? std::string() : name.substr(first);
  // At most 120 characters (name is valid UTF-8 here: cut before the 121st lead byte).
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    // Any byte not of the form 10xxxxxx starts a character; when the 121st character starts,
    // everything from it onward is cut.
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++chars > 120) {
      name.resize(i);
      break;
    }
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // Used when the title was empty or held only characters that were removed or trimmed.
  if (name.empty()) name = "Dokumen";
  return name + ".pdf";
}

}  // namespace dovira
