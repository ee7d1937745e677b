#include "shell/logic/cli_args.h"

#include <system_error>

#include "shell/logic/text.h"

namespace dovira {
namespace fs = std::filesystem;

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode_path(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound needs two characters after the "%", so "a%2Fb" becomes "a/b", while "%z1" or a
    // trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

std::vector<fs::path> collect_cli_documents(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<fs::path> docs;
  // Index 0 is the program path and is never taken as a document.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') continue;
    fs::path path;
    if (arg.rfind("file://", 0) == 0) {
      std::string decoded = percent_decode_path(std::string_view(arg).substr(7));
      // The system would read only the text before a NUL and so name another file.
      if (decoded.find('\0') != std::string::npos) continue;
      path = decoded;
    } else
      path = arg.empty() ? cwd : cwd / arg;
    std::error_code ec;
    // A stat error lands in ec and counts as "not a file", so the argument is skipped without
    // throwing.
    if (fs::is_regular_file(path, ec)) docs.push_back(path);
  }
  return docs;
}

std::vector<fs::path> canonical_documents(std::vector<fs::path> docs) {
  for (auto& p : docs) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    if (!ec) p = c;
  }
  return docs;
}

bool has_hidden_flag(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--hidden") return true;
  return false;
}

}  // namespace dovira
