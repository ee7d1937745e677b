/*
 * Saves and loads the app's state.json, merging delta saves from several windows into one list of
 * recent items. It keeps the replaced file as state.prev.json, rescues damaged copies, and writes
 * and prunes tagged backups and the settings file. A delta save first records which item ids the
 * saving window holds, under windows_lock. Then, under save_lock, it reads the stored state,
 * merges the delta, rotates the old file and writes the new one. Claimed ids keep the items that
 * any window still shows from being trimmed or cleared.
 */
#include "shell/logic/work_state.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "shell/logic/json_text.h"
#include "shell/logic/text.h"
#include "shell/logic/write_atomic.h"

namespace dovira {
namespace fs = std::filesystem;
using nlohmann::json;

// Non-string entries are skipped, and a value that is not an array gives an empty list.
std::vector<std::string> json_texts(const json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& e : value)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// Gives "" for a non-object or for a missing or non-string id, so all such items share the id "".
std::string item_id(const json& item) {
  if (!item.is_object()) return "";
  auto it = item.find("id");
  return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

std::vector<std::string> item_ids(const json& items) {
  std::vector<std::string> out;
  if (items.is_array())
    for (const auto& item : items) out.push_back(item_id(item));
  return out;
}

std::vector<std::string> claimed_ids(const std::map<std::string, std::vector<std::string>>& claims) {
  std::vector<std::string> out;
  // Combines the ids of all windows; duplicates are kept.
  for (const auto& [label, ids] : claims) out.insert(out.end(), ids.begin(), ids.end());
  return out;
}

// An item without a numeric "at" gets time 0 and so sorts as the oldest.
double item_at(const json& item) {
  if (!item.is_object()) return 0;
  auto it = item.find("at");
  return it != item.end() && it->is_number() ? it->get<double>() : 0;
}

namespace {

// Returns a copy that is null when the key is absent or the value is not an object, so callers can
// compare it with json(true) directly.
json member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? json(nullptr) : *it;
}

}  // namespace

json merge_state_delta(const json& delta, const std::optional<json>& stored, const std::vector<std::string>& claimed) {
  json schema = member(delta, "schema");
  std::vector<json> list;
  if (stored) {
    json stored_recent = member(*stored, "recent");
    // Stored items are kept only when the stored schema equals the delta's; a schema change starts
    // from an empty list.
    if (json_same(member(*stored, "schema"), schema) && stored_recent.is_array())
      list.assign(stored_recent.begin(), stored_recent.end());
  }
  json delta_items = member(delta, "recent");
  // A delta without a recent array adds no items.
  if (!delta_items.is_array()) delta_items = json::array();
  std::set<std::string> superseded;
  for (auto& id : item_ids(delta_items)) superseded.insert(id);
  for (auto& id : json_texts(member(delta, "drop"))) superseded.insert(id);
  std::set<std::string> claimed_set(claimed.begin(), claimed.end());
  // Only the boolean true clears.
  bool clear = member(delta, "clear") == json(true);

  // drop_superseded: base items that the delta replaces, drops, or (on clear) no window holds.
  std::erase_if(list, [&](const json& item) {
    std::string id = item_id(item);
    // Example: with clear set, claimed {a} and stored items a and b, b is removed and a is kept
    // unless the delta replaces or drops it.
    return superseded.count(id) || (clear && !claimed_set.count(id));
  });
  list.insert(list.end(), delta_items.begin(), delta_items.end());
  // sort_by_at_desc: stable, so a stored item stays before a delta item of the same time.
  std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) { return item_at(a) > item_at(b); });
  // keep_claimed_and_recent
  json recent = json::array();
  // Claimed items are always kept; of the unclaimed ones, only the first MAX_UNCLAIMED_ITEMS in
  // newest-first order survive.
  size_t unclaimed = 0;
  for (auto& item : list) {
    if (claimed_set.count(item_id(item))) recent.push_back(std::move(item));
    else if (unclaimed++ < MAX_UNCLAIMED_ITEMS) recent.push_back(std::move(item));
  }
  // app is carried over from the stored state whatever its schema; a delta never changes it.
  json app = stored ? member(*stored, "app") : json(nullptr);
  return json{{"app", app}, {"recent", recent}, {"schema", schema}};
}

namespace {

// Absent when the file cannot be read or does not parse.
std::optional<json> read_json_file(const fs::path& path) {
  auto text = read_text(path);
  return text ? parse_json_text(*text) : std::nullopt;
}

// Keeps the state being replaced as state.prev.json. A good state.json is linked there, so
// state.json itself never goes missing before the new one is renamed in; an unreadable one never
// replaces a good previous copy.
constexpr const char* kPrevLinkPrefix = ".state.prev.link.";

// Links left by an earlier run that ended between the link and its rename (a crash, a full disk,
// a power cut): nothing else ever names them.
void remove_stale_links(const fs::path& folder) {
  std::error_code ec;
  // This process's own link name is skipped, since rotate_state unlinks it itself before each use.
  const std::string own = std::string(kPrevLinkPrefix) + std::to_string(::getpid()) + ".tmp";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Failures while scanning or removing are ignored.
    if (name.starts_with(kPrevLinkPrefix) && name.ends_with(".tmp") && name != own) ::unlink(it->path().c_str());
  }
}

void rotate_state(const fs::path& state, const fs::path& prev) {
  struct stat st {};
  // With no state.json there is nothing to keep, and prev stays as it is.
  if (::lstat(state.c_str(), &st) != 0) return;
  if (!read_json_file(state)) {
    // About to be replaced or rotated out: a damaged file is kept as a copy first.
    rescue_damaged_state(state.parent_path());
    // A damaged state replaces prev only when prev does not parse either, so a readable previous
    // copy survives.
    if (!read_json_file(prev)) ::rename(state.c_str(), prev.c_str());
    return;
  }
  // Already the same file (the last write after a rotation failed, for example on a full disk): a
  // rename between two links of one file does nothing and would leave the new link behind.
  struct stat prev_st {};
  // Same device and inode means prev is already a link to this file.
  if (::stat(prev.c_str(), &prev_st) == 0 && prev_st.st_dev == st.st_dev && prev_st.st_ino == st.st_ino) return;
  // A per-process name, so two processes rotating the same folder never share a link file.
  fs::path link = prev.parent_path() / (std::string(kPrevLinkPrefix) + std::to_string(::getpid()) + ".tmp");
  ::unlink(link.c_str());
  if (::link(state.c_str(), link.c_str()) == 0) {
    // If the rename fails, the extra link is removed and state.json remains the only name.
    if (::rename(link.c_str(), prev.c_str()) != 0) ::unlink(link.c_str());
    return;
  }
  ::rename(state.c_str(), prev.c_str());
}

}  // namespace

std::optional<fs::path> rescue_damaged_state(const fs::path& data_dir) {
  const fs::path state = data_dir / "state.json";
  struct stat st {};
  // stat follows symbolic links, and only a regular file is considered.
  if (::stat(state.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string error;
  auto bytes = read_bytes(state, &error);
  if (!bytes) return std::nullopt;
  // Counts as sound when UTF-8 repair changes nothing and the text is JSON; such a file needs no
  // rescue.
  if (utf8_lossy(*bytes) == *bytes && is_json_text(*bytes)) return std::nullopt;
  // Example: an mtime of 12 s and 345678901 ns gives 12345 ms.
  int64_t mtime_ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  const fs::path copy = data_dir / ("rusak-state-" + std::to_string(mtime_ms) + ".json");
  // If the same damaged bytes were already rescued under this name, that copy is returned without
  // writing again.
  if (auto kept = read_bytes(copy, &error); kept && *kept == *bytes) return copy;
  // write_atomic gives an error text on failure, and then no path is returned.
  if (write_atomic(copy, *bytes)) return std::nullopt;
  return copy;
}

std::optional<std::string> state_load(const fs::path& data_dir) {
  // Falls back to state.prev.json when state.json is missing or is not JSON; the text is returned
  // exactly as read.
  for (const char* name : {"state.json", "state.prev.json"}) {
    auto text = read_text(data_dir / name);
    if (text && is_json_text(*text)) return text;
  }
  return std::nullopt;
}

bool is_state_delta(const json& value) { return member(value, "delta") == json(true); }

std::vector<std::string> state_save_claims(Ctx& ctx, const std::string& label, const json& delta) {
  // Replaces this window label's claims with the ids in its delta's "cur" and returns the claims
  // of all windows combined.
  std::lock_guard windows(ctx.windows_lock);
  ctx.windows.claims[label] = json_texts(member(delta, "cur"));
  return claimed_ids(ctx.windows.claims);
}

std::optional<std::string> state_save_write(Ctx& ctx, const json* delta, const std::string& data,
                                            const std::vector<std::string>& claimed) {
  // Held from the read through the write, so two saves never merge from the same stored state.
  std::lock_guard save(ctx.save_lock);
  const fs::path state = ctx.data_dir / "state.json", prev = ctx.data_dir / "state.prev.json";
  std::string merged;
  if (delta) {
    std::optional<json> stored = read_json_file(state);
    // When state.json does not parse, the previous copy is the base; with neither, the merge
    // starts from an empty list.
    if (!stored) stored = read_json_file(prev);
    merged = compact_json(merge_state_delta(*delta, stored, claimed));
  }
  // Rotation happens after the merged text is built and before the write replaces state.json.
  rotate_state(state, prev);
  auto error = write_atomic(state, delta ? merged : data);
  // Links left behind under other process ids are removed after each save.
  remove_stale_links(ctx.data_dir);
  return error;
}

std::optional<std::string> state_save(Ctx& ctx, const std::string& label, const std::string& data) {
  auto value = parse_json_text(data);
  if (!value) return kInvalidData;
  // A full state, not a delta, is written as given and does not touch the claims.
  if (!is_state_delta(*value)) return state_save_write(ctx, nullptr, data, {});
  // Claims are taken under windows_lock, which is released before state_save_write takes
  // save_lock, so this path never holds both locks at once.
  return state_save_write(ctx, &*value, data, state_save_claims(ctx, label, *value));
}

// Keeps only ASCII letters, digits and '-', up to MAX_BACKUP_TAG characters; an empty result gives
// "state-.json".
std::string clean_backup_tag(const std::string& tag) {
  std::string out;
  for (char c : tag) {
    if (out.size() >= MAX_BACKUP_TAG) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out += c;
  }
  return out;
}

// An entry whose time could not be read counts as older than any entry with one, so it is pruned
// first; two such entries keep their order.
bool backup_older_first(const std::optional<timespec>& a, const std::optional<timespec>& b) {
  if (!b) return false;
  if (!a) return true;
  return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

std::optional<std::string> prune_backups(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return os_error_text(errno);
  struct Entry {
    fs::path path;
    std::optional<timespec> mtime;
  };
  std::vector<Entry> entries;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    Entry e{folder / name, std::nullopt};
    struct stat st {};
    // lstat reads a symbolic link's own time, not its target's.
    if (::lstat(e.path.c_str(), &st) == 0) e.mtime = st.st_mtim;
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  // A stable sort keeps readdir order among entries with equal times.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return backup_older_first(a.mtime, b.mtime); });
  // unlink, not remove: a subfolder is never deleted, it only leaves the count.
  for (size_t i = 0; entries.size() - i > MAX_BACKUPS; ++i) ::unlink(entries[i].path.c_str());
  return std::nullopt;
}

std::optional<std::string> state_backup(const fs::path& data_dir, const std::string& data, const std::string& tag) {
  const fs::path folder = data_dir / "cadangan";
  // The backup is written before pruning, so it counts toward the limit and, having the newest
  // time, is normally kept.
  if (auto error = write_atomic(folder / ("state-" + clean_backup_tag(tag) + ".json"), data)) return error;
  return prune_backups(folder);
}

// The settings text is returned without any check.
std::optional<std::string> settings_load(const fs::path& data_dir) { return read_text(data_dir / "settings.json"); }

std::optional<std::string> settings_save(const fs::path& data_dir, const std::string& data) {
  // Text that is not JSON is refused and the old file stays in place.
  if (!is_json_text(data)) return kInvalidData;
  return write_atomic(data_dir / "settings.json", data);
}

}  // namespace dovira
