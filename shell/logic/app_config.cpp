/*
 * Builds the fixed application context and answers the questions asked of it later. These are
 * which window template carries a label, and whether a page may call a built-in operation.
 * build_app_context throws before returning anything when the version text does not parse. The
 * icon is computed pixel by pixel from two shape tests. The permission check is a fixed list of
 * window operations plus an address-prefix test for the opener.
 */
#include "shell/logic/app_config.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dovira {

// This is a linear search by exact label: the first match wins, and nullptr means no template
// carries that label.
const WindowTemplate* AppContext::window_template(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

std::vector<uint8_t> default_icon_rgba() {
  // A rounded square in the product's teal with a white "D" cut from it.
  std::vector<uint8_t> px(32 * 32 * 4, 0);
  // Tests a point against a square spanning 1..31 with corners of radius 7. The point is clamped
  // into the inner 8..24 square and must lie within 7 of the clamped point. For example, (2,2)
  // clamps to (8,8), about 8.5 away, so it falls outside.
  auto inside_rounded = [](double x, double y) {
    const double r = 7, lo = 1, hi = 31;
    double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return x >= lo && x <= hi && y >= lo && y <= hi && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  auto in_d = [](double x, double y) {
    // Outer bowl minus inner bowl, with the stem on the left.
    auto bowl = [](double x, double y, double x0, double y0, double y1, double rx) {
      // A band of width rx*0.35 right of x0 is solid and forms the stem. Past it lies a
      // half-ellipse with horizontal radius rx*0.65 and vertical radius half of y1-y0.
      double cy = (y0 + y1) / 2, ry = (y1 - y0) / 2;
      if (y < y0 || y > y1 || x < x0) return false;
      if (x <= x0 + rx * 0.35) return true;
      double dx = (x - (x0 + rx * 0.35)) / (rx * 0.65), dy = (y - cy) / ry;
      return dx * dx + dy * dy <= 1;
    };
    // The outer shape spans y 7..25 from x 9, and the inner one spans y 11..21 from x 13. Removing
    // the inner shape leaves a stroke about 4 pixels wide.
    return bowl(x, y, 9, 7, 25, 15) && !bowl(x, y, 13, 11, 21, 9);
  };
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &px[(y * 32 + x) * 4];
      // Pixel centres are sampled, so pixel (0,0) is tested at (0.5,0.5).
      double cx = x + 0.5, cy = y + 0.5;
      // Pixels outside the rounded square keep all four bytes at zero, so they stay fully
      // transparent.
      if (!inside_rounded(cx, cy)) continue;
      if (in_d(cx, cy)) {
        p[0] = p[1] = p[2] = 255;
      } else {
        p[0] = 0x0f; p[1] = 0x76; p[2] = 0x6e;
      }
      p[3] = 255;
    }
  return px;
}

AppContext build_app_context() {
  auto version = SemVer::parse(kAppVersion);
  if (!version) throw std::runtime_error("versi aplikasi tidak sah");
  WindowTemplate main{"main", "boot.html", kProductName};
  return AppContext{
      kProductName,
      *version,
      kAppIdentifier,
      {main},
      default_icon_rgba(),
      // The maker's update server and shell-update key are fixed at build time.
      UpdaterConfig{std::string(DOVIRA_UPDATE_BASE_URL) + "/shell-stable.json", DOVIRA_UPDATER_PUBKEY},
      AssetTable::builtin(),
  };
}

bool opener_allows(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (url.substr(0, prefix.size()) == prefix) return true;
  return false;
}

// The label is ignored, so every window gets the same permissions.
bool page_may_call(std::string_view /*label: every entry applies to "*"*/, std::string_view op,
                   std::string_view url) {
  static constexpr std::string_view kWindowChanges[] = {
      "plugin:window|set_title",  "plugin:window|show",
      "plugin:window|hide",       "plugin:window|destroy",
      "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
      "plugin:window|set_always_on_top",
      // The bridge's own registration of a close handler.
      "plugin:window|close_hook"};
  if (std::find(std::begin(kWindowChanges), std::end(kWindowChanges), op) != std::end(kWindowChanges))
    return true;
  // The address is inspected only for open_url, and any operation not listed is refused.
  if (op == "plugin:opener|open_url") return opener_allows(url);
  return false;
}

}  // namespace dovira
