// The notes store: notes.json, the note record rules, and the in-memory notes state shared by the
// note commands, the reminder thread and the window listener.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovira {

inline constexpr size_t MAX_NOTES = 5000;
inline constexpr size_t MAX_NOTE_BYTES = 8388608;
inline constexpr int64_t REMINDER_GRACE_MS = 60000;
// The largest time a page's Date can hold; a reminder beyond it is no reminder.
inline constexpr int64_t kMaxDateMs = 8640000000000000;

// The user-facing texts of the note commands.
inline constexpr const char* kNoteInvalid = "Catatan tidak valid";
inline constexpr const char* kNoteTooBig = "Catatan terlalu besar (gambar terlalu banyak)";
inline constexpr const char* kNotesFull = "Jumlah catatan sudah maksimum";
inline constexpr const char* kNotesSaveFailed = "Catatan tidak bisa disimpan: ";
inline constexpr const char* kNotesCfgInvalid = "Pengaturan tidak valid";

struct NotesCtx {
  std::mutex lock;  // guards every field below except quitting
  std::filesystem::path path;
  std::vector<nlohmann::json> notes;
  std::vector<std::string> ringing;
  std::vector<std::string> missed;
  nlohmann::json cfg = nlohmann::json::object();
  std::set<std::pair<std::string, int64_t>> fired;
  int64_t started = 0;
  bool dirty = false;
  // Set when notes.json could not be read or parsed and no rescue copy of it could be made: every
  // save is refused for this run so that notes that failed to load are never overwritten.
  std::string save_refused;
  // The copy of a notes.json that did not load whole, made at start-up; the user is told where it is.
  std::optional<std::filesystem::path> rescued;
  // Each note as last turned into text, by id: a save writes out only notes that changed since.
  std::map<std::string, std::pair<nlohmann::json, std::string>> written;
};

// Milliseconds since the Unix epoch; 0 before the epoch.
int64_t now_ms();

bool valid_note_id(std::string_view id);
std::string note_id(const nlohmann::json& note);
const nlohmann::json* find_note(const std::vector<nlohmann::json>& notes, std::string_view id);

// "en" or "ms" when cfg.lang is exactly that text, else "id".
std::string note_lang(const nlohmann::json& cfg);
std::string_view pick_by_lang(std::string_view lang, std::string_view id_text, std::string_view en_text,
                              std::string_view ms_text);

// Fills the state from notes.json at start-up (started = the start-up time). Never fails: whatever
// cannot be loaded starts empty, and any file that did not load whole is first copied byte for byte
// to "rusak-{started}.json" beside it.
void load_notes(NotesCtx& notes, const std::filesystem::path& path, int64_t started);

// With the lock held. nullopt on success, else the user-facing error text.
std::optional<std::string> upsert_note(NotesCtx& notes, nlohmann::json note);
std::optional<std::string> save_notes(NotesCtx& notes);
// With the lock held: turns every note into text ahead of the first save, so that the first
// change after start-up is answered as fast as later ones.
void prepare_note_texts(NotesCtx& notes);
// With the lock held, after a change in memory: marks the store dirty and saves it, so a failed
// write is tried again by the reminder thread and before exit.
std::optional<std::string> save_change(NotesCtx& notes);

// The note a put stores: the stored sticky geometry survives; only open and top come from the page.
nlohmann::json merge_sticky_state(const std::vector<nlohmann::json>& stored, nlohmann::json incoming);

// The settings value notes_cfg accepts (an object whose nesting notes.json can hold).
bool valid_notes_cfg(const nlohmann::json& cfg);

// The settings a notes_cfg call stores: the page's object, except that what only the shell sets
// (the one-time tray notice's "shown" mark) stays as stored, whatever copy the page held.
nlohmann::json merge_notes_cfg(const nlohmann::json& stored, nlohmann::json incoming);

// The reminder time of a note with an active reminder.
std::optional<int64_t> has_active_reminder(const nlohmann::json& note);

// Due at now: active, at <= now, at >= started - grace, not fired yet.
bool reminder_due(const NotesCtx& notes, const std::string& id, int64_t at, int64_t now);

// With the lock held: collects copies of the due notes in store order, records them as fired and
// ringing.
std::vector<nlohmann::json> take_due_notes(NotesCtx& notes, int64_t now);

// True when some note has an active reminder strictly after now.
bool reminder_ahead(const NotesCtx& notes, int64_t now);

// Removes every occurrence of id.
void drop_id(std::vector<std::string>& ids, std::string_view id);

// Desktop notification texts of a ringing note.
std::string reminder_word(std::string_view lang);
std::string notification_title(const nlohmann::json& note, std::string_view lang);
std::string notification_body(const nlohmann::json& note);
std::string tray_notice_body(std::string_view lang);
// Escapes &, < and > for a notification server that reads markup in bodies.
std::string escape_body_markup(std::string_view text);

}  // namespace dovira
