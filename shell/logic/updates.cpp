/*
 * Fetches the content and shell manifests, checks their offers against the installed versions, and
 * downloads and verifies content bundles and shell packages. Each function returns either its
 * result or a user-facing error text, through a variant or an optional. update_check combines both
 * manifests into one JSON answer and fails only when both sides fail. update_download fetches the
 * manifest again and installs a bundle only after the version, hash, signature, doctype, version
 * mark and UTF-8 checks pass.
 */
#include "shell/logic/updates.h"

#include <algorithm>
#include <cctype>

#include "shell/logic/app_config.h"
#include "shell/logic/http_client.h"
#include "shell/logic/update_config.h"

namespace dovira {
namespace {

using nlohmann::json;
namespace T = update_text;

// Maps a transport failure to its text; every other failure kind reads as a network problem.
std::string fetch_error(const HttpResponse& r) {
  switch (r.failure) {
    case HttpResponse::Failure::not_https: return T::kNotHttps;
    case HttpResponse::Failure::too_big: return T::kTooBig;
    default: return T::kNetwork;
  }
}

// True when the token stands between the start or end of the text, a space or a tab. So
// "version:1.2" is not found in "version:1.2.3", but it is found in "a version:1.2 b".
bool has_token(std::string_view text, std::string_view token) {
  size_t at = 0;
  while ((at = text.find(token, at)) != std::string_view::npos) {
    bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
    size_t end = at + token.size();
    bool ends = end == text.size() || text[end] == ' ' || text[end] == '\t';
    if (starts && ends) return true;
    at = end;
  }
  return false;
}

}  // namespace

std::string channel_of(bool beta) { return beta ? "beta" : "stable"; }

std::variant<ContentManifest, std::string> fetch_content_manifest(bool beta) {
  // The channel picks the file, for example base + "/content-beta.json"; the body is limited to
  // kMaxManifestBytes.
  HttpRequest req{update_config().base_url + "/content-" + channel_of(beta) + ".json", kContentUserAgent,
                  kMaxManifestBytes};
  HttpResponse r = http_get(req);
  // Checked before ok(), so a body read failure or an oversized body reports an unknown manifest
  // instead of fetch_error's text.
  if (r.failure == HttpResponse::Failure::body || r.failure == HttpResponse::Failure::too_big) return std::string(T::kManifest);
  if (!r.ok()) return fetch_error(r);
  // A reply that arrives with a non-success status is reported with its status text.
  if (!r.success()) return "Server pembaruan menjawab " + status_text(r.status);
  auto m = parse_content_manifest(r.body);
  if (!m) return std::string(T::kManifest);
  return *m;
}

std::variant<ShellUpdater, std::string> shell_updater(bool beta) {
  const UpdateConfig& config = update_config();
  std::string endpoint = config.base_url + "/shell-" + channel_of(beta) + ".json";
  if (config.base_url.substr(0, 8) != "https://" || config.base_url.size() <= 8) return std::string(T::kBadAddress);
  auto key = parse_minisign_key(config.updater_public_key);
  if (!key) return std::string(T::kNoUpdaterKey);
  // The shell_version override, when set, replaces kAppVersion; a version that does not parse
  // gives the bad-address text.
  auto running = SemVer::parse(config.shell_version ? *config.shell_version : std::string(kAppVersion));
  if (!running) return std::string(T::kBadAddress);
  return ShellUpdater{endpoint, *key, *running};
}

std::variant<std::optional<ShellManifest>, std::string> check_shell_update(const ShellUpdater& updater) {
  HttpResponse r = http_get({updater.endpoint, kUpdaterUserAgent, kMaxManifestBytes});
  if (!r.ok()) return fetch_error(r);
  if (!r.success()) return "Server pembaruan menjawab " + status_text(r.status);
  auto m = parse_shell_manifest(r.body);
  if (!m) return std::string(T::kManifest);
  // An empty inner optional means the manifest parsed but offers nothing newer than the running
  // shell.
  if (!shell_update_newer(*m, updater.running)) return std::optional<ShellManifest>();
  return std::optional<ShellManifest>(*m);
}

std::variant<std::string, std::string> download_shell_package(const ShellUpdater& updater, const ShellManifest& m) {
  using R = std::variant<std::string, std::string>;
  HttpRequest req{m.url, kUpdaterUserAgent, kMaxPackageBytes};
  // The package request gets kPackageTimeoutS in place of the shorter timeout used for the other
  // requests.
  req.timeout_s = kPackageTimeoutS;
  HttpResponse r = http_get(req);
  if (!r.ok()) return R(std::in_place_index<1>, fetch_error(r));
  if (!r.success()) return R(std::in_place_index<1>, "Download request failed with status: " + std::to_string(r.status));
  std::string why;
  auto comment = verify_minisign(updater.key, r.body, m.signature, &why);
  // On failure, the reason left in why is appended to the message.
  if (!comment) return R(std::in_place_index<1>, std::string(T::kBadSignature) + " (" + why + ")");
  // The signed comment must hold "version:" plus the manifest's version as a separate token.
  if (!has_token(*comment, "version:" + m.version)) return R(std::in_place_index<1>, std::string(T::kPackageVersion));
  // The body must begin with the four ELF magic bytes.
  if (r.body.size() < 4 || r.body.compare(0, 4, "\x7f" "ELF") != 0) return R(std::in_place_index<1>, std::string(T::kBadPackage));
  return R(std::in_place_index<0>, std::move(r.body));
}

std::variant<json, std::string> update_check(BundleStore& store, const std::string& device_id, bool beta) {
  auto manifest = fetch_content_manifest(beta);
  std::optional<std::optional<ShellManifest>> shell;  // outer empty: the shell side failed
  auto updater = shell_updater(beta);
  if (auto* u = std::get_if<ShellUpdater>(&updater)) {
    auto found = check_shell_update(*u);
    // Shell errors are not kept: an empty shell only decides, below, whether a content error ends
    // the whole check.
    if (auto* m = std::get_if<std::optional<ShellManifest>>(&found)) shell = *m;
  }
  auto* error = std::get_if<std::string>(&manifest);
  // Text is returned only when both sides failed; otherwise the JSON answer carries whatever
  // succeeded.
  if (error && !shell) return *error;
  json answer = json::object();
  answer["content"] = nullptr;
  answer["shell"] = nullptr;
  if (error) {
    // The page must not take a failed content check for "no update".
    answer["content_error"] = *error;
  } else if (UpdateFloor floor = store.update_floor(); !floor.sound) {
    // A damaged install record blocks the content offer, but the shell side still answers.
    answer["content_error"] = std::string(T::kRecordDamaged);
  } else {
    const auto& m = std::get<ContentManifest>(manifest);
    std::string running = update_config().shell_version ? *update_config().shell_version : std::string(kAppVersion);
    // Measured against the highest version ever installed too: after a rollback an older signed
    // bundle is no update.
    if (auto offer = content_offer(m, floor.version, running, floor.bad, device_id))
      answer["content"] = json{{"critical", offer->critical}, {"notes", offer->notes}, {"size", offer->size},
                               {"version", offer->version}};
  }
  // Set only when the shell check succeeded and found a newer version.
  if (shell && *shell)
    answer["shell"] = json{{"critical", (*shell)->critical}, {"notes", (*shell)->notes}, {"version", (*shell)->version}};
  return answer;
}

std::optional<std::string> update_download(BundleStore& store, const std::string& version, bool beta) {
  auto manifest = fetch_content_manifest(beta);
  if (auto* error = std::get_if<std::string>(&manifest)) return *error;
  const auto& m = std::get<ContentManifest>(manifest);
  // The manifest may have moved on since update_check offered this version, so the caller has to
  // check again.
  if (m.version != version) return std::string(T::kChanged);
  // A replayed older manifest, the version in use, or one at or below a version installed before
  // (and rolled back since) installs nothing.
  UpdateFloor floor = store.update_floor();
  if (!floor.sound) return std::string(T::kRecordDamaged);
  auto offered = SemVer::parse(m.version), at = parse_version(floor.version);
  // A version that does not parse on either side counts as not newer.
  if (!offered || !at || !offered->newer_than(*at)) return std::string(T::kNotNewer);
  HttpResponse r = http_get({m.url, kContentUserAgent, kMaxBundleBytes});
  if (!r.ok()) return fetch_error(r);
  if (!r.success()) return "Unduhan gagal (" + status_text(r.status) + ")";
  std::string lower = m.sha256;
  // Lower-cased so that a manifest hash written in upper-case hex still matches sha256_hex.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (sha256_hex(r.body) != lower) return std::string(T::kCorrupt);
  // The signature is checked only after the hash matches, using the bundle key from the build-time
  // configuration.
  if (!verify_signature(update_config().bundle_public_key, r.body, m.sig)) return std::string(T::kBadSignature);
  static constexpr std::string_view kDoctype = "<!DOCTYPE html>";
  // The bundle must begin with exactly "<!DOCTYPE html>", case included.
  if (r.body.size() < kDoctype.size() || r.body.compare(0, kDoctype.size(), kDoctype) != 0)
    return std::string(T::kUnknownContent);
  // The version signed into the page must be the one the manifest names: an older signed page
  // relabelled as newer is refused.
  if (page_version_mark(r.body) != m.version || !is_utf8(r.body)) return std::string(T::kUnknownContent);
  // The store's result is returned as it is, with newer_only set to true.
  return store.install(m.version, r.body, m.sig, /*newer_only=*/true);
}

}  // namespace dovira
