// The shell context: the one record every command and shell part reaches.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/semver.h"
#include "shell/logic/bundle_store.h"

namespace dovira {

inline constexpr const char* BUILTIN_CONTENT_VERSION = "2.6.0";

// Per-window bookkeeping, always used under Ctx::windows_lock.
struct WindowMaps {
  std::map<std::string, std::vector<std::string>> claims;                   // label -> item ids
  std::map<std::string, std::vector<std::filesystem::path>> pending_files;  // label -> paths
  std::map<std::string, std::vector<std::filesystem::path>> grants;         // label -> readable paths
  std::map<std::filesystem::path, std::string> path_items;                  // path -> item id
  // Paths handed to pages whose bytes are not UTF-8: the text the page got -> the path on disk.
  std::map<std::filesystem::path, std::filesystem::path> issued_paths;

  // Drops the window's claims, pending files and grants; path bindings outlive windows.
  void forget_window(const std::string& label) {
    claims.erase(label);
    pending_files.erase(label);
    grants.erase(label);
  }
};

struct Ctx {
  std::filesystem::path data_dir;
  std::filesystem::path bundles_dir;
  SemVer builtin_content_version;
  std::unique_ptr<BundleStore> bundles;  // the store in bundles_dir
  std::string device_id;

  std::mutex last_dir_lock;
  std::optional<std::filesystem::path> last_dir;

  std::mutex windows_lock;
  WindowMaps windows;

  // Held for a whole work-state save; taken before windows_lock when both are held.
  std::mutex save_lock;

  std::atomic<bool> just_updated{false};
};

}  // namespace dovira
