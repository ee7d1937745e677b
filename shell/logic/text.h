// Small text helpers shared by the shell.
#pragma once

#include <string>
#include <string_view>

namespace dovira {

// Returns the bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Lower-case hexadecimal of the bytes.
std::string to_hex(std::string_view bytes);

}  // namespace dovira
