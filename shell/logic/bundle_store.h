// The store of downloaded content bundles: the bundles folder with one verified page per version
// ("{version}.html", its Ed25519 signature beside it in "{version}.sig"), the record state.json
// that says which bundle is active, which came before it and which versions failed, and
// history.json, which keeps the highest version ever installed and the failed ones apart from it.
//
// A new bundle starts on trial: one window boots it, and only that window's page can confirm it
// within this run. Every read-change-write of the record happens under one lock, so a download
// installing on a worker and a window booting on the main thread never lose each other's change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/semver.h"

namespace dovira {

struct BundleState {
  std::optional<std::string> active;
  std::optional<std::string> active_sha256;
  std::optional<std::string> previous;
  std::optional<std::string> previous_sha256;
  bool trial = false;
  uint32_t attempts = 0;
  std::vector<std::string> bad;
  bool just_updated = false;
  bool operator==(const BundleState&) const = default;
};

// Reads state.json strictly; any fault gives the default record (nothing is written).
BundleState load_bundle_state(const std::filesystem::path& dir);

// The second record, history.json: the highest version ever installed and every version that
// failed or was rolled back. It only grows, and it is written apart from state.json, so a damaged
// or cut state.json cannot make the store offer a failed or older version again.
struct BundleHistory {
  std::optional<std::string> highest;
  std::vector<std::string> bad;
  bool operator==(const BundleHistory&) const = default;
};
std::string bundle_history_text(const BundleHistory& history);

// What an offered content version is measured against: the content in use or the highest version
// ever installed, whichever is newer, and every version that failed. Not sound when state.json is
// damaged and history.json cannot stand in for it: then nothing is offered or installed.
struct UpdateFloor {
  std::string version;
  std::vector<std::string> bad;
  bool sound = true;
};
// The record's file text: two-space indent, keys in field order, no line end after "}".
std::string bundle_state_text(const BundleState& state);
// Writes state.json atomically; the error text on failure.
std::optional<std::string> save_bundle_state(const std::filesystem::path& dir, const BundleState& state);

// A semantic version with white space around it trimmed.
std::optional<SemVer> parse_version(std::string_view text);
// The content version in use, printed canonically: the active bundle's when it is newer than the
// built-in content, else the built-in one.
std::string content_version(const std::filesystem::path& dir, const SemVer& builtin);
std::optional<std::string> bundle_file_name(const std::optional<std::string>& version);
std::filesystem::path bundle_path(const std::filesystem::path& dir, std::string_view version);
// Drops the active bundle (marking it bad) for the previous one, and saves (a save error is ignored).
void rollback_bundle(const std::filesystem::path& dir, BundleState& state);
// Deletes the bundles (and their signatures) that the record no longer names; errors are ignored.
void prune_bundles(const std::filesystem::path& dir, const BundleState& state);

// The version the page build wrote into its page (the first <meta name="dovira-version"
// content="...">); nullopt when there is none.
std::optional<std::string> page_version_mark(std::string_view html);
bool is_utf8(std::string_view bytes);
// The sticky-note page a bundle carries in its closing comment ("<!--dovira-sticky-page " + base64
// + "-->"), when it is a whole page of the same version; nullopt otherwise.
std::optional<std::string> carried_sticky_page(std::string_view html, std::string_view version);

inline constexpr const char* kNotNewerText = "Versi pembaruan tidak lebih baru dari yang terpasang";
inline constexpr const char* kRecordDamagedText = "Catatan versi terpasang rusak; pembaruan isi ditahan";

class BundleStore {
 public:
  // public_key: base64 of the bundle signer's Ed25519 key; bundles are checked against it at boot.
  BundleStore(std::filesystem::path dir, SemVer builtin, std::string public_key);

  // bundle_boot for the page loading in window `label`: the HTML to boot, or nullopt for the
  // built-in page.
  std::optional<std::string> boot(const std::string& label);
  // bundle_ok from window `label`: true when it confirmed the bundle on trial that it booted.
  bool confirm(const std::string& label);
  // The page for sticky-note window `label`, booted like any page: the sticky-note page the bundle
  // carries, or the bundle's whole page when it carries none (it runs the sticky start-up too);
  // nullopt for the built-in sticky-note page.
  std::optional<std::string> sticky_page(const std::string& label);
  // bundle_failed from window `label`: rolls back the bundle that window booted, if still active.
  void failed(const std::string& label);
  // bundle_rollback: the error text when no bundle is active.
  std::optional<std::string> rollback();
  // Installs a verified bundle with its signature; the file error on failure. With newer_only (a
  // download), a version at or below the floor is refused with kNotNewerText.
  std::optional<std::string> install(const std::string& version, std::string_view bytes, std::string_view signature,
                                     bool newer_only = false);
  UpdateFloor update_floor();

  std::string content_version();
  bool can_rollback();
  BundleState state();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  // The bundle's page when its file, hash, signature, encoding and inner version all check out.
  std::optional<std::string> verified_page(const std::optional<std::string>& version,
                                           const std::optional<std::string>& sha256);
  UpdateFloor floor_locked();
  // Adds what the record holds to history.json (written only when that adds something).
  void keep_history(const BundleState& state);

  struct Booted {
    std::optional<std::string> version;  // what the window's page booted; nullopt = built-in
    bool trial = false;                  // it booted the bundle on trial
  };

  std::mutex lock_;
  std::filesystem::path dir_;
  SemVer builtin_;
  std::string public_key_;
  std::map<std::string, Booted> booted_;  // per window, this run
  // The window that booted the bundle on trial in this run, and the version.
  std::optional<std::pair<std::string, std::string>> trial_boot_;
  // Versions rolled back in this run: never booted again in it, even when the record could not be
  // saved (a full disk must not make the loader boot a failing bundle over and over).
  std::set<std::string> failed_this_run_;
};

}  // namespace dovira
