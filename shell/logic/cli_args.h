// How command-line arguments (of the first start or of a second launch) become documents.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dovira {

// "%XX" with two hex digits becomes that byte; everything else is copied. The bytes are then read
// as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode_path(std::string_view text);

// The documents an argument list names (program path first), in argument order: options ("-...")
// are skipped, "file://" arguments are percent-decoded, others are joined to the working directory;
// only existing regular files (links followed) are kept.
std::vector<std::filesystem::path> collect_cli_documents(const std::vector<std::string>& args,
                                                         const std::filesystem::path& cwd);

// Each path made canonical when possible, else kept as collected; order kept.
std::vector<std::filesystem::path> canonical_documents(std::vector<std::filesystem::path> docs);

// True when some argument, the program path included, is exactly "--hidden".
bool has_hidden_flag(const std::vector<std::string>& args);

}  // namespace dovira
