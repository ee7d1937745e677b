/*
 * Manages an XDG autostart desktop entry that launches the given executable with "--hidden".
 * desktop_exec_arg quotes the path for the Exec key, and autostart_entry_text assembles the entry
 * around it. set_autostart writes the entry atomically or deletes it, and autostart_enabled
 * reports whether a regular file is there.
 */
#include "shell/logic/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/logic/app_config.h"
#include "shell/logic/write_atomic.h"

namespace dovira {
namespace fs = std::filesystem;

std::string desktop_exec_arg(std::string_view arg) {
  // Quoting rules of the Exec key: inside double quotes, " ` $ \ take a backslash; "%" is doubled
  // because it starts a field code.
  std::string quoted = "\"";
  // Example: a"b%c becomes "a\"b%%c" in this pass. The next pass then doubles the backslash,
  // giving "a\\"b%%c".
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Then the general escapes of a desktop entry string value.
  std::string out;
  // The order matters: backslashes added for Exec quoting are doubled again here as string-value
  // escapes.
  for (char c : quoted) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string autostart_entry_text(std::string_view executable) {
  return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Version=1.0\n" + "Name=" + kProductName + "\n" +
         "Comment=" + kPackageDescription + "\n" + "Exec=" + desktop_exec_arg(executable) + " --hidden\n" +
         "StartupNotify=false\n" + "Terminal=false\n" + "X-GNOME-Autostart-enabled=true\n";
}

fs::path autostart_file(const fs::path& config_home) {
  return config_home / "autostart" / (std::string(kPackageName) + ".desktop");
}

bool autostart_enabled(const fs::path& config_home) {
  struct stat st {};
  // Only a regular file counts. A directory, or a symlink whose target is missing, reads as
  // disabled because stat follows links.
  return ::stat(autostart_file(config_home).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> set_autostart(const fs::path& config_home, std::string_view executable, bool on) {
  fs::path file = autostart_file(config_home);
  if (on) return write_atomic(file, autostart_entry_text(executable));
  // A file that is already absent is not an error, so disabling twice succeeds.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace dovira
