// Login autostart through an XDG autostart entry that starts the program with "--hidden".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dovira {

// One argument of a desktop entry's Exec key, quoted and escaped so that any path survives
// (blanks, quotes, "$", backslashes, "%" field codes, line breaks).
std::string desktop_exec_arg(std::string_view arg);

// The entry's text for the given executable.
std::string autostart_entry_text(std::string_view executable);

// $XDG_CONFIG_HOME/autostart/dovira.desktop (config_home given by the caller).
std::filesystem::path autostart_file(const std::filesystem::path& config_home);

bool autostart_enabled(const std::filesystem::path& config_home);
// Writes or removes the entry; the error text on failure.
std::optional<std::string> set_autostart(const std::filesystem::path& config_home, std::string_view executable, bool on);

}  // namespace dovira
