// Content update check and download, and the shell's own updater: the network side of updates.
// The command handlers (shell/gtk/update_commands.cpp) only read arguments and call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "core/crypto.h"
#include "core/manifest.h"
#include "core/semver.h"
#include "shell/logic/bundle_store.h"

namespace dovira {

inline constexpr uint64_t kMaxBundleBytes = 64ull << 20;
inline constexpr uint64_t kMaxManifestBytes = 1ull << 20;
inline constexpr uint64_t kMaxPackageBytes = 256ull << 20;
// A shell package (tens of megabytes) may take this long in all: the 30 s of the other requests would
// end any download slower than about a megabyte a second. A transfer that stalls still ends after
// 15 s below 1 KB/s.
inline constexpr long kPackageTimeoutS = 30 * 60;
inline constexpr const char* kContentUserAgent = "Dovira/1.0.0";
inline constexpr const char* kUpdaterUserAgent = "Dovira-updater/1.0.0";

// The user-facing texts of updates.
namespace update_text {
inline constexpr const char* kNetwork = "Tidak bisa terhubung ke server. Periksa koneksi internet Anda.";
inline constexpr const char* kNotHttps = "Alamat pembaruan harus memakai https";
inline constexpr const char* kManifest = "Manifest pembaruan tidak dikenal";
inline constexpr const char* kChanged = "Versi pembaruan sudah berganti, coba periksa lagi";
inline constexpr const char* kNotNewer = kNotNewerText;
inline constexpr const char* kRecordDamaged = kRecordDamagedText;
inline constexpr const char* kTooBig = "Berkas pembaruan terlalu besar";
inline constexpr const char* kCorrupt = "Berkas pembaruan rusak saat diunduh";
inline constexpr const char* kBadSignature = "Tanda tangan pembaruan tidak sah";
inline constexpr const char* kUnknownContent = "Isi pembaruan tidak dikenal";
inline constexpr const char* kBadAddress = "Alamat pembaruan tidak valid";
inline constexpr const char* kNoShellUpdate = "Tidak ada pembaruan aplikasi";
inline constexpr const char* kNoUpdaterKey = "Kunci pembaruan aplikasi tidak tersedia";
inline constexpr const char* kBadPackage = "Paket pembaruan aplikasi tidak dikenal";
inline constexpr const char* kPackageVersion = "Versi paket pembaruan tidak cocok dengan tanda tangannya";
inline constexpr const char* kInstalling = "Pembaruan aplikasi sedang dipasang";
}  // namespace update_text

std::string channel_of(bool beta);

// The content manifest of the channel, or the error text.
std::variant<ContentManifest, std::string> fetch_content_manifest(bool beta);

// The shell's updater for a channel: its manifest address, the key that verifies packages and the
// running version.
struct ShellUpdater {
  std::string endpoint;
  MinisignKey key;
  SemVer running;
};
std::variant<ShellUpdater, std::string> shell_updater(bool beta);

// The update the shell manifest offers (nullopt: none newer), or the error text.
std::variant<std::optional<ShellManifest>, std::string> check_shell_update(const ShellUpdater& updater);

// Downloads the package and verifies its minisign signature, and that the signed trusted comment
// names the manifest's version ("version:X"), so an older signed package relabelled as newer is
// refused. The package's bytes, or the error text.
std::variant<std::string, std::string> download_shell_package(const ShellUpdater& updater, const ShellManifest& m);

// update_check: {content, shell} (and content_error when the content manifest failed), or the error
// text when both sides failed.
std::variant<nlohmann::json, std::string> update_check(BundleStore& store, const std::string& device_id, bool beta);

// update_download: nullopt when the bundle is installed, else the error text.
std::optional<std::string> update_download(BundleStore& store, const std::string& version, bool beta);

}  // namespace dovira
