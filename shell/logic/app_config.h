// The application context fixed at build time: configuration, package record, window template,
// default icon and the page permission set. Built once at start-up, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/semver.h"
#include "shell/logic/assets.h"

namespace dovira {

inline constexpr const char* kProductName = "Dovira";
inline constexpr const char* kAppVersion = "1.0.0";
inline constexpr const char* kAppIdentifier = "id.dovira.app";
inline constexpr const char* kPackageName = "dovira";
inline constexpr const char* kPackageDescription = "Dovira — Aplikasi Office Praktis & Terjangkau";

struct WindowTemplate {
  std::string label;
  std::string page;
  std::string title;
  int width = 1280, height = 820;
  int min_width = 360, min_height = 480;
};

struct UpdaterConfig {
  std::string endpoint;  // base address + "/shell-stable.json"
  std::string pubkey;    // base64 of a minisign public-key file
};

struct AppContext {
  std::string product_name;
  SemVer version;
  std::string identifier;
  std::vector<WindowTemplate> windows;
  std::vector<uint8_t> icon_rgba;  // 32 x 32, 8-bit RGBA, rows top to bottom
  UpdaterConfig updater;
  AssetTable assets;

  const WindowTemplate* window_template(std::string_view label) const;
};

// Builds the context; throws std::runtime_error when the fixed configuration is unsound.
AppContext build_app_context();

// The product mark drawn into a 32 x 32 RGBA image.
std::vector<uint8_t> default_icon_rgba();

// The page permission set: may a page of the window `label` call the built-in operation `op`
// ("plugin:window|set_title", "plugin:opener|open_url", ...)? For open_url the address counts too.
bool page_may_call(std::string_view label, std::string_view op, std::string_view url = {});

// The opener's address patterns: mailto:*, tel:*, http://*, https://*.
bool opener_allows(std::string_view url);

}  // namespace dovira
