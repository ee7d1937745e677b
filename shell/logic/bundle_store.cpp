/*
 * Keeps downloaded page bundles in one folder and decides, per window, which one boots. Beside the
 * bundles, state.json is read strictly and rewritten whole after each change, while history.json
 * only grows through keep_history. install writes the page and signature and then records the
 * version on trial. boot verifies the page, counts trial boots and rolls back a trial that was
 * booted but never confirmed. confirm, failed and rollback end a trial, and in-memory maps guarded
 * by lock_ remember which window booted what in this run.
 */
#include "shell/logic/bundle_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/crypto.h"
#include "core/manifest.h"
#include "core/strict_json.h"
#include "shell/logic/labels.h"
#include "shell/logic/write_atomic.h"

namespace dovira {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kStateFile = "state.json";
constexpr const char* kHistoryFile = "history.json";
// page_version_mark takes the text after this marker, up to the next double quote, as the page's
// version.
constexpr std::string_view kMark = "<meta name=\"dovira-version\" content=\"";

// A missing key and JSON null both clear out and succeed; any other non-string type fails the
// decode.
bool read_optional_text(const json& obj, const char* key, std::optional<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Accepts either an 8-element array in field order or an object. Fields can be written into s
// before a later one fails, so read_state decodes into a scratch record.
bool read_fields(const json& v, BundleState& s) {
  auto text_or_null = [](const json& x, std::optional<std::string>& out) {
    if (x.is_null()) out.reset();
    else if (x.is_string()) out = x.get<std::string>();
    else return false;
    return true;
  };
  auto rest = [&s](const json& trial, const json& attempts, const json& bad, const json& just_updated) {
    // attempts must be a non-negative integer that fits uint32_t, so 4294967296 is refused rather
    // than wrapped. Every bad entry is checked before any field is set.
    if (!trial.is_boolean() || !attempts.is_number_unsigned() || attempts.get<uint64_t>() > UINT32_MAX ||
        !bad.is_array() || !just_updated.is_boolean())
      return false;
    for (const auto& b : bad)
      if (!b.is_string()) return false;
    s.trial = trial.get<bool>();
    s.attempts = static_cast<uint32_t>(attempts.get<uint64_t>());
    s.bad.clear();
    for (const auto& b : bad) s.bad.push_back(b.get<std::string>());
    s.just_updated = just_updated.get<bool>();
    return true;
  };
  if (v.is_array()) {
    if (v.size() != 8) return false;
    return text_or_null(v[0], s.active) && text_or_null(v[1], s.active_sha256) && text_or_null(v[2], s.previous) &&
           text_or_null(v[3], s.previous_sha256) && rest(v[4], v[5], v[6], v[7]);
  }
  if (!v.is_object()) return false;
  // In the object form these four keys are required, while the four version and hash keys may be
  // absent.
  for (const char* key : {"trial", "attempts", "bad", "just_updated"})
    if (!v.contains(key)) return false;
  return read_optional_text(v, "active", s.active) && read_optional_text(v, "active_sha256", s.active_sha256) &&
         read_optional_text(v, "previous", s.previous) && read_optional_text(v, "previous_sha256", s.previous_sha256) &&
         rest(v["trial"], v["attempts"], v["bad"], v["just_updated"]);
}

// The error text is discarded, so any read failure is just nullopt.
std::optional<std::string> read_file(const fs::path& p) {
  std::string error;
  return read_bytes(p, &error);
}

fs::path signature_path(const fs::path& dir, std::string_view version) {
  return dir / (std::string(version) + ".sig");
}

void remember(std::vector<std::string>& bad, const std::string& version) {
  // Keeps bad free of duplicates and in first-seen order.
  if (std::find(bad.begin(), bad.end(), version) == bad.end()) bad.push_back(version);
}

enum class Record { missing, damaged, sound };

Record record_status(const fs::path& p, bool decoded) {
  if (decoded) return Record::sound;
  std::error_code ec;
  // A file that exists but did not decode, or whose existence cannot be checked, counts as
  // damaged. Only a clean absence counts as missing, and this split decides UpdateFloor::sound.
  return fs::exists(p, ec) || ec ? Record::damaged : Record::missing;
}

Record read_state(const fs::path& dir, BundleState& out) {
  // out is reset first, so on any failure the caller sees the default record.
  out = {};
  BundleState s;
  auto text = read_file(dir / kStateFile);
  auto value = text ? parse_strict_json(*text) : std::nullopt;
  bool decoded = value && read_fields(*value, s);
  if (decoded) out = std::move(s);
  return record_status(dir / kStateFile, decoded);
}

Record read_history(const fs::path& dir, BundleHistory& out) {
  out = {};
  auto text = read_file(dir / kHistoryFile);
  auto value = text ? parse_strict_json(*text) : std::nullopt;
  bool decoded = false;
  // The file must be an object with a "bad" array, while "highest" may be missing or null.
  if (value && value->is_object() && value->contains("bad") && (*value)["bad"].is_array()) {
    BundleHistory h;
    decoded = read_optional_text(*value, "highest", h.highest);
    for (const auto& b : (*value)["bad"]) {
      // One non-string entry marks the whole file undecoded, although the loop still runs to the
      // end.
      if (!b.is_string()) decoded = false;
      else remember(h.bad, b.get<std::string>());
    }
    if (decoded) out = std::move(h);
  }
  return record_status(dir / kHistoryFile, decoded);
}

// The newer of two version texts (canonical form); one that does not parse counts for nothing.
std::optional<std::string> newer_of(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  auto va = a ? parse_version(*a) : std::nullopt, vb = b ? parse_version(*b) : std::nullopt;
  if (!va && !vb) return std::nullopt;
  // Ties go to a. The winner is returned through str(), so white space around the input is
  // dropped.
  if (!vb || (va && !vb->newer_than(*va))) return va->str();
  return vb->str();
}

// Every version the record names was installed once (active, previous, or failed since).
BundleHistory merged(BundleHistory h, const BundleState& s) {
  // Failed versions also count toward highest, so a version that failed still raises the floor.
  for (const auto& b : s.bad) remember(h.bad, b);
  for (const auto& v : {s.active, s.previous}) h.highest = newer_of(h.highest, v);
  for (const auto& b : h.bad) h.highest = newer_of(h.highest, b);
  return h;
}

}  // namespace

BundleState load_bundle_state(const fs::path& dir) {
  BundleState s;
  // The Record status is dropped; on any fault callers just get the default record.
  read_state(dir, s);
  return s;
}

std::string bundle_history_text(const BundleHistory& h) {
  nlohmann::ordered_json o;
  o["highest"] = h.highest ? nlohmann::ordered_json(*h.highest) : nlohmann::ordered_json(nullptr);
  o["bad"] = nlohmann::ordered_json::array();
  for (const auto& b : h.bad) o["bad"].push_back(b);
  // The replace handler substitutes invalid UTF-8 in a version string instead of letting dump
  // throw.
  return o.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string bundle_state_text(const BundleState& s) {
  auto opt = [](const std::optional<std::string>& t) { return t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr); };
  nlohmann::ordered_json o;
  o["active"] = opt(s.active);
  o["active_sha256"] = opt(s.active_sha256);
  o["previous"] = opt(s.previous);
  o["previous_sha256"] = opt(s.previous_sha256);
  o["trial"] = s.trial;
  o["attempts"] = s.attempts;
  o["bad"] = nlohmann::ordered_json::array();
  for (const auto& b : s.bad) o["bad"].push_back(b);
  o["just_updated"] = s.just_updated;
  return o.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> save_bundle_state(const fs::path& dir, const BundleState& s) {
  return write_atomic(dir / kStateFile, bundle_state_text(s));
}

std::optional<SemVer> parse_version(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // Only these six ASCII white-space characters are trimmed; anything else reaches SemVer::parse
  // as it is.
  return SemVer::parse(text);
}

std::string content_version(const fs::path& dir, const SemVer& builtin) {
  BundleState s = load_bundle_state(dir);
  // An active bundle that is not newer than the built-in content is ignored, so the reported
  // version never drops below the built-in one.
  if (s.active)
    if (auto v = parse_version(*s.active); v && v->newer_than(builtin)) return v->str();
  return builtin.str();
}

std::optional<std::string> bundle_file_name(const std::optional<std::string>& version) {
  if (!version) return std::nullopt;
  return *version + ".html";
}

fs::path bundle_path(const fs::path& dir, std::string_view version) { return dir / (std::string(version) + ".html"); }

void rollback_bundle(const fs::path& dir, BundleState& s) {
  // The active version is marked bad even when previous is empty. In that case active becomes
  // nullopt and the built-in page is used.
  if (s.active) remember(s.bad, *s.active);
  s.active = s.previous;
  s.active_sha256 = s.previous_sha256;
  s.previous.reset();
  s.previous_sha256.reset();
  s.trial = false;
  s.just_updated = false;
  s.attempts = 0;
  (void)save_bundle_state(dir, s);
}

void prune_bundles(const fs::path& dir, const BundleState& s) {
  std::set<std::string> keep;
  // For each version the record still names, both its page and its signature are kept.
  for (const auto& v : {s.active, s.previous})
    if (v) {
      keep.insert(*v + ".html");
      keep.insert(*v + ".sig");
    }
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // increment(ec) is used instead of ++, so an iteration error ends the scan rather than throwing.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // Only files ending in ".html" or ".sig" are candidates, so other files in the folder are left
    // alone.
    bool ours = (name.size() >= 5 && name.ends_with(".html")) || (name.size() >= 4 && name.ends_with(".sig"));
    if (!ours || keep.count(name)) continue;
    ::unlink(it->path().c_str());  // a folder of that name stays
  }
}

std::optional<std::string> page_version_mark(std::string_view html) {
  // The first one: the page build writes it at the end of the page's head, before any script.
  std::string_view head = html;
  // Only the first mark counts. For example, content="2.1.0" gives "2.1.0", and a mark with no
  // closing quote gives nullopt.
  size_t at = head.find(kMark);
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at + kMark.size(), end = head.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(head.substr(start, end - start));
}

// Rejects overlong forms (C0, C1 and short E0/F0 sequences), surrogates D800..DFFF, values above
// 10FFFF and truncated sequences.
bool is_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  while (i < n) {
    unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // The lead byte fixes the sequence length and its payload bits; 80..C1 and F5..FF are never
    // valid leads.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
    // past n.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

std::optional<std::string> carried_sticky_page(std::string_view html, std::string_view version) {
  static constexpr std::string_view kOpen = "<!--dovira-sticky-page ", kClose = "-->";
  while (!html.empty() && (html.back() == '\n' || html.back() == '\r' || html.back() == ' ')) html.remove_suffix(1);
  if (!html.ends_with(kClose)) return std::nullopt;
  html.remove_suffix(kClose.size());
  // rfind picks the last opening marker, since the carried page must be the comment that ends the
  // file.
  size_t at = html.rfind(kOpen);
  if (at == std::string_view::npos) return std::nullopt;
  auto page = base64_decode(html.substr(at + kOpen.size()));
  // The decoded page must start with the doctype, be valid UTF-8 and carry the outer bundle's
  // version. Otherwise sticky_page falls back to the whole page.
  if (!page || !page->starts_with("<!DOCTYPE html>") || !is_utf8(*page) || page_version_mark(*page) != version)
    return std::nullopt;
  return page;
}

BundleStore::BundleStore(fs::path dir, SemVer builtin, std::string public_key)
    : dir_(std::move(dir)), builtin_(std::move(builtin)), public_key_(std::move(public_key)) {}

std::optional<std::string> BundleStore::verified_page(const std::optional<std::string>& version,
                                                      const std::optional<std::string>& sha256) {
  // A bundle without a recorded hash never boots.
  if (!version || !sha256 || !is_safe_version_text(*version)) return std::nullopt;
  auto bytes = read_file(bundle_path(dir_, *version));
  // The hash recorded in state.json is checked first, so a replaced file is refused even when it
  // carries its own valid signature.
  if (!bytes || sha256_hex(*bytes) != *sha256) return std::nullopt;
  auto sig = read_file(signature_path(dir_, *version));
  if (!sig || !verify_signature(public_key_, *bytes, *sig)) return std::nullopt;
  // The inner mark must equal the recorded version, so a signed page of another version saved
  // under this name is refused.
  if (!is_utf8(*bytes) || page_version_mark(*bytes) != *version) return std::nullopt;
  return bytes;
}

std::optional<std::string> BundleStore::boot(const std::string& label) {
  std::lock_guard guard(lock_);
  BundleState s = load_bundle_state(dir_);
  // The window's entry is reset to the built-in page first, so every early return that boots
  // nothing leaves it that way.
  booted_[label] = {};
  bool rolled_back = false;
  if (s.trial && !is_doc_label(label)) {
    // Sticky-note windows neither boot a bundle on trial nor judge one (twenty of them reopened at
    // start would each count a boot): they get what came before; document windows decide.
    auto page = verified_page(s.previous, s.previous_sha256);
    if (page) booted_[label] = {s.previous, false};
    return page;
  }
  // A trial with attempts above zero was already booted once and never confirmed.
  if (s.trial && s.attempts > 0) {
    // This applies only while trial_boot_ names the current active version under a different
    // label.
    if (trial_boot_ && s.active && trial_boot_->second == *s.active && trial_boot_->first != label) {
      // Another window while the trial runs in its own window: it gets what came before, and the
      // trial is left to the window that booted it.
      auto page = verified_page(s.previous, s.previous_sha256);
      if (page) booted_[label] = {s.previous, false};
      return page;
    }
    // Booted before and never confirmed: in an earlier run, or this very window loaded again.
    if (s.active) failed_this_run_.insert(*s.active);
    trial_boot_.reset();
    rollback_bundle(dir_, s);
    rolled_back = true;
  }
  // A version rolled back in this run whose record could not be saved is rolled back again.
  for (int i = 0; i < 3 && s.active && failed_this_run_.count(*s.active); ++i, rolled_back = true)
    rollback_bundle(dir_, s);
  if (rolled_back) keep_history(s);
  if (!s.active) return std::nullopt;
  auto version = parse_version(*s.active);
  // Only a bundle newer than the built-in content, with safe version text and not failed in this
  // run, is tried.
  bool usable = version && version->newer_than(builtin_) && is_safe_version_text(*s.active) &&
                !failed_this_run_.count(*s.active);
  if (usable) {
    if (auto page = verified_page(s.active, s.active_sha256)) {
      // A bundle that is no longer on trial boots without any change to the record.
      if (!s.trial) {
        booted_[label] = {s.active, false};
        return page;
      }
      // The attempt is saved before the page is returned. A crash during this boot therefore
      // leaves attempts at 1, and the next boot rolls the bundle back.
      s.attempts += 1;
      // save_bundle_state returns error text on failure, so this branch handles a failed save.
      if (save_bundle_state(dir_, s)) {
        // A trial boot that cannot be counted is not made: what came before boots instead.
        auto before = verified_page(s.previous, s.previous_sha256);
        if (before) booted_[label] = {s.previous, false};
        return before;
      }
      trial_boot_ = {label, *s.active};
      booted_[label] = {s.active, true};
      return page;
    }
    // The page did not verify. It is marked bad both in the record and for this run, then dropped
    // below.
    remember(s.bad, *s.active);
    failed_this_run_.insert(*s.active);
  }
  // Reached when there is no usable active bundle: previous is kept, active is cleared, and files
  // the record no longer names are pruned.
  s.active.reset();
  s.active_sha256.reset();
  s.trial = false;
  s.attempts = 0;
  (void)save_bundle_state(dir_, s);
  keep_history(s);
  prune_bundles(dir_, s);
  return std::nullopt;
}

bool BundleStore::confirm(const std::string& label) {
  std::lock_guard guard(lock_);
  BundleState s = load_bundle_state(dir_);
  if (s.trial) {
    auto it = booted_.find(label);
    // The window's entry must be a trial boot of the current active version, and trial_boot_ must
    // name this same window and version.
    bool booted_it = it != booted_.end() && it->second.trial && s.active && it->second.version == s.active &&
                     trial_boot_ && trial_boot_->first == label && trial_boot_->second == *s.active;
    // A page that did not boot the bundle on trial (it loaded before the install, or in another
    // window) cannot vouch for it.
    if (!booted_it) return false;
    s.trial = false;
    s.just_updated = false;
    s.attempts = 0;
    (void)save_bundle_state(dir_, s);
    trial_boot_.reset();
    it->second.trial = false;
    return true;
  }
  if (!s.just_updated) return false;
  // The fresh bundle failed at boot before any page confirmed it.
  s.just_updated = false;
  s.attempts = 0;
  (void)save_bundle_state(dir_, s);
  return false;
}

std::optional<std::string> BundleStore::sticky_page(const std::string& label) {
  // boot takes lock_ itself and std::mutex is not recursive, so the lock is taken again separately
  // below just to read booted_.
  auto page = boot(label);
  if (!page) return std::nullopt;
  std::optional<std::string> version;
  {
    std::lock_guard guard(lock_);
    version = booted_[label].version;
  }
  if (!version) return page;
  auto own = carried_sticky_page(*page, *version);
  return own ? own : page;
}

void BundleStore::failed(const std::string& label) {
  std::lock_guard guard(lock_);
  BundleState s = load_bundle_state(dir_);
  auto it = booted_.find(label);
  // Only the window that booted the active bundle can report it failed.
  if (!s.active || it == booted_.end() || it->second.version != s.active) return;
  failed_this_run_.insert(*s.active);
  if (trial_boot_ && trial_boot_->second == *s.active) trial_boot_.reset();
  rollback_bundle(dir_, s);
  keep_history(s);
}

std::optional<std::string> BundleStore::rollback() {
  std::lock_guard guard(lock_);
  BundleState s = load_bundle_state(dir_);
  if (!s.active) return std::string("Sudah memakai versi bawaan aplikasi");
  // Entering the version in failed_this_run_ keeps it from booting again in this run even if the
  // save inside rollback_bundle fails.
  failed_this_run_.insert(*s.active);
  trial_boot_.reset();
  rollback_bundle(dir_, s);
  keep_history(s);
  return std::nullopt;
}

std::optional<std::string> BundleStore::install(const std::string& version, std::string_view bytes,
                                                std::string_view signature, bool newer_only) {
  // The version is checked before the lock is taken and before it is used in a file name.
  if (!is_safe_version_text(version)) return std::string("Versi pembaruan tidak sah");
  std::lock_guard guard(lock_);
  if (newer_only) {
    // Checked again here: another window's download may have installed a newer one meanwhile.
    UpdateFloor floor = floor_locked();
    // When state.json is damaged and history.json cannot stand in for it, every download is
    // refused.
    if (!floor.sound) return std::string(kRecordDamagedText);
    auto offered = parse_version(version), at = parse_version(floor.version);
    // An equal version is refused too: with the floor at 1.4.0, an offered 1.4.0 is not newer.
    if (!offered || !at || !offered->newer_than(*at)) return std::string(kNotNewerText);
  }
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return os_error_text(ec.value());
  // The page and signature are written before the record, so the record never names a version
  // whose files failed to write.
  if (auto error = write_atomic(bundle_path(dir_, version), bytes)) return error;
  if (auto error = write_atomic(signature_path(dir_, version), signature)) return error;
  BundleState s = load_bundle_state(dir_);
  // Reinstalling the active version keeps previous as it is instead of making the bundle its own
  // predecessor.
  if (!s.active || *s.active != version) {
    s.previous = s.active;
    s.previous_sha256 = s.active_sha256;
    s.active_sha256.reset();
  }
  s.active = version;
  s.active_sha256 = sha256_hex(bytes);
  s.trial = true;
  s.just_updated = true;
  s.attempts = 0;
  // A reinstalled version is cleared from bad here and from failed_this_run_ below, so it may boot
  // again.
  std::erase(s.bad, version);
  // If the record cannot be saved, the written files stay, and history and the run state are left
  // as they were.
  if (auto error = save_bundle_state(dir_, s)) return error;
  keep_history(s);
  failed_this_run_.erase(version);
  trial_boot_.reset();
  prune_bundles(dir_, s);
  return std::nullopt;
}

std::string BundleStore::content_version() {
  std::lock_guard guard(lock_);
  return dovira::content_version(dir_, builtin_);
}

bool BundleStore::can_rollback() {
  std::lock_guard guard(lock_);
  return load_bundle_state(dir_).active.has_value();
}

BundleState BundleStore::state() {
  std::lock_guard guard(lock_);
  return load_bundle_state(dir_);
}

UpdateFloor BundleStore::update_floor() {
  std::lock_guard guard(lock_);
  return floor_locked();
}

UpdateFloor BundleStore::floor_locked() {
  BundleState s;
  BundleHistory h;
  Record state = read_state(dir_, s);
  Record history = read_history(dir_, h);
  h = merged(std::move(h), s);
  for (const auto& v : failed_this_run_) remember(h.bad, v);
  UpdateFloor floor;
  // The floor is the newer of the content in use and the highest version ever recorded, falling
  // back to the built-in version.
  floor.version = newer_of(dovira::content_version(dir_, builtin_), h.highest).value_or(builtin_.str());
  floor.bad = std::move(h.bad);
  // A missing state.json is sound. Only a damaged one without a sound history.json withholds
  // updates.
  floor.sound = !(state == Record::damaged && history != Record::sound);
  return floor;
}

void BundleStore::keep_history(const BundleState& s) {
  BundleHistory before;
  read_history(dir_, before);
  BundleHistory after = merged(before, s);
  // Nothing is written when the merge adds no version, which keeps repeated calls cheap.
  if (after == before) return;
  std::error_code ec;
  // The history is not written when the folder does not exist, so a rollback before any install
  // creates no folder.
  if (!fs::is_directory(dir_, ec)) return;
  (void)write_atomic(dir_ / kHistoryFile, bundle_history_text(after));
}

}  // namespace dovira
