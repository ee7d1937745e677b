// The page's work state, settings and backups in the user data folder, and the merge of the
// deltas that several document windows send.
#pragma once

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/logic/ctx.h"

namespace dovira {

inline constexpr size_t MAX_UNCLAIMED_ITEMS = 40;
inline constexpr size_t MAX_BACKUP_TAG = 40;
inline constexpr size_t MAX_BACKUPS = 10;
inline constexpr const char* kInvalidData = "Data tidak valid";

// Merge helpers.
std::vector<std::string> json_texts(const nlohmann::json& value);  // texts of a list, others skipped
std::string item_id(const nlohmann::json& item);                   // "id" as text, else ""
std::vector<std::string> item_ids(const nlohmann::json& items);
std::vector<std::string> claimed_ids(const std::map<std::string, std::vector<std::string>>& claims);
double item_at(const nlohmann::json& item);  // "at" as a number, else 0

// Folds a delta ({"delta": true, "schema", "recent", "drop", "clear", "cur"}) into the stored state
// (nullopt when there is none); claimed are the ids every window holds, the sender's new list
// included. Returns {"app", "recent", "schema"}.
nlohmann::json merge_state_delta(const nlohmann::json& delta, const std::optional<nlohmann::json>& stored,
                                 const std::vector<std::string>& claimed);

// A state.json that is there but does not read as JSON (cut short, damaged bytes) is copied byte for
// byte to "rusak-state-{its modification time in ms}.json" beside it, before a save can replace it.
// Answers the copy (made now or by an earlier call), nullopt when state.json reads well, is missing,
// or could not be copied.
std::optional<std::filesystem::path> rescue_damaged_state(const std::filesystem::path& data_dir);

// The commands. Each failure is the page's message text.
std::optional<std::string> state_load(const std::filesystem::path& data_dir);
std::optional<std::string> state_save(Ctx& ctx, const std::string& label, const std::string& data);

// state_save in two steps, so that a window's claims change in the order its calls came while the
// file work runs elsewhere. A parsed save is a delta when its "delta" is true.
bool is_state_delta(const nlohmann::json& value);
// The caller's claims become the delta's "cur" (under the windows lock); answers every window's
// claimed ids, the caller's new list included.
std::vector<std::string> state_save_claims(Ctx& ctx, const std::string& label, const nlohmann::json& delta);
// Under the save lock: the merge of a delta (given) with the stored state, or the text as received
// (no delta); the old state.json kept as state.prev.json; the new one written atomically.
std::optional<std::string> state_save_write(Ctx& ctx, const nlohmann::json* delta, const std::string& data,
                                            const std::vector<std::string>& claimed);
std::optional<std::string> state_backup(const std::filesystem::path& data_dir, const std::string& data,
                                        const std::string& tag);
std::optional<std::string> settings_load(const std::filesystem::path& data_dir);
std::optional<std::string> settings_save(const std::filesystem::path& data_dir, const std::string& data);

// Backups: the tag's ASCII letters, digits and "-", at most 40 of them.
std::string clean_backup_tag(const std::string& tag);
// Entries without a known time first, then the oldest.
bool backup_older_first(const std::optional<timespec>& a, const std::optional<timespec>& b);
// Deletes the oldest entries of the folder while more than MAX_BACKUPS remain; a listing error is
// returned, a failed delete is ignored.
std::optional<std::string> prune_backups(const std::filesystem::path& folder);

}  // namespace dovira
