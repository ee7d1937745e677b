/*
 * Keeps the notes as JSON objects in a NotesCtx, loads them once from notes.json and writes the
 * whole file atomically on each save, and derives reminders and desktop notification texts from
 * the same records. load_notes resets every field, reads and checks the file, copies a file that
 * did not load whole aside and refuses all saves for the run if that copy fails. upsert_note,
 * merge_sticky_state and merge_notes_cfg shape incoming changes; save_notes writes them, reusing
 * the cached text of notes unchanged since the last save. The reminder functions read each note's
 * "del" and "rem" fields, and take_due_notes records (id, time) pairs as fired, so each reminder
 * time rings once.
 */
#include "shell/logic/notes_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "shell/logic/json_text.h"
#include "shell/logic/text.h"
#include "shell/logic/write_atomic.h"

namespace dovira {
namespace fs = std::filesystem;
using nlohmann::json;

int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A system clock set before the epoch gives 0.
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

bool valid_note_id(std::string_view id) {
  // One to 40 ASCII letters, digits, '-' or '_'; start_page accepts such an id after the sticky
  // prefix.
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A non-object note or a missing or non-string id gives "", which valid_note_id rejects.
std::string note_id(const json& note) {
  if (!note.is_object()) return "";
  auto it = note.find("id");
  return it != note.end() && it->is_string() ? it->get<std::string>() : "";
}

// First match in store order; the pointer is valid only until the vector changes.
const json* find_note(const std::vector<json>& notes, std::string_view id) {
  for (const auto& n : notes)
    if (note_id(n) == id) return &n;
  return nullptr;
}

std::string note_lang(const json& cfg) {
  if (cfg.is_object()) {
    auto it = cfg.find("lang");
    if (it != cfg.end() && it->is_string()) {
      const auto& lang = it->get_ref<const std::string&>();
      if (lang == "en" || lang == "ms") return lang;
    }
  }
  return "id";
}

std::string_view pick_by_lang(std::string_view lang, std::string_view id_text, std::string_view en_text,
                              std::string_view ms_text) {
  if (lang == "en") return en_text;
  if (lang == "ms") return ms_text;
  return id_text;
}

namespace {

// Levels of arrays and objects (a scalar is 0). Parsed values are at most 128 deep, so the
// recursion is bounded.
int json_depth(const json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  // An empty array or object is 1 deep; [[1],{}] is 1 + max(1, 1) = 2.
  for (const auto& child : value) deepest = std::max(deepest, json_depth(child));
  return deepest + 1;
}

// notes.json holds a note two levels down ({"notes":[note]}) and the settings one level down;
// the whole file must stay within the nesting the loader accepts.
constexpr int kMaxNoteDepth = kMaxJsonDepth - 2;
constexpr int kMaxCfgDepth = kMaxJsonDepth - 1;

// The name embeds the start-up milliseconds: started 5 gives "rusak-5.json".
std::string rescue_name(int64_t started) { return "rusak-" + std::to_string(started) + ".json"; }

}  // namespace

void load_notes(NotesCtx& notes, const fs::path& path, int64_t started) {
  // Every field is reset, so a second call never mixes in state from the first.
  notes.path = path;
  notes.started = started;
  notes.notes.clear();
  notes.cfg = json::object();
  notes.ringing.clear();
  notes.missed.clear();
  notes.fired.clear();
  notes.dirty = false;
  notes.save_refused.clear();
  notes.rescued.reset();
  notes.written.clear();

  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  // symlink_status makes a dangling link count as present, so it goes through the read path
  // instead of being treated as a first start.
  if (ec || status.type() == fs::file_type::not_found) return;  // a first start: nothing to keep

  std::string read_error;
  auto bytes = read_bytes(path, &read_error);
  bool whole = false;
  // Bytes that do not come back unchanged from utf8_lossy are never parsed, and the file counts as
  // not whole.
  if (bytes && utf8_lossy(*bytes) == *bytes) {
    if (auto value = parse_json_text(*bytes); value && value->is_object()) {
      whole = true;
      auto list = value->find("notes");
      if (list != value->end()) {
        if (list->is_array()) {
          for (auto& n : *list) {
            // One bad note is dropped while the rest load, but it marks the file as not whole:
            // notes with ids "a" and "b c" load "a" and copy the file aside.
            if (valid_note_id(note_id(n))) notes.notes.push_back(std::move(n));
            else whole = false;
          }
        } else {
          // A missing "notes" or "cfg" key keeps the file whole; only a key of the wrong type does
          // not.
          whole = false;
        }
      }
      auto cfg = value->find("cfg");
      if (cfg != value->end()) {
        if (cfg->is_object()) notes.cfg = std::move(*cfg);
        else whole = false;
      }
    }
  }
  if (!whole) {
    // Whatever did not load is kept beside the store before the next save can replace it; when
    // even that copy fails, this run never writes notes.json.
    const fs::path copy = path.parent_path() / rescue_name(started);
    // write_atomic yields nullopt on success; when the read itself failed there are no bytes to
    // copy, so the read error counts as the copy error.
    std::optional<std::string> copy_error = bytes ? write_atomic(copy, *bytes) : read_error;
    if (!copy_error) notes.rescued = copy;
    if (copy_error)
      notes.save_refused = "notes.json tidak terbaca utuh dan salinannya gagal dibuat (" + *copy_error + ")";
  }
  // With started 100000 and the 60000 ms grace, a reminder at 30000 is missed and can never be
  // due, while one at 50000 can still ring.
  for (const auto& n : notes.notes) {
    auto at = has_active_reminder(n);
    if (at && *at < started - REMINDER_GRACE_MS) notes.missed.push_back(note_id(n));
  }
}

std::optional<std::string> upsert_note(NotesCtx& notes, json note) {
  // Checks run in order: shape, id and depth, then the size of the compact text (the form
  // save_notes writes), then replacement by id or appending.
  if (!note.is_object() || !valid_note_id(note_id(note)) || json_depth(note) > kMaxNoteDepth)
    return std::string(kNoteInvalid);
  if (compact_json(note).size() > MAX_NOTE_BYTES) return std::string(kNoteTooBig);
  std::string id = note_id(note);
  for (auto& stored : notes.notes) {
    if (note_id(stored) == id) {
      stored = std::move(note);
      return std::nullopt;
    }
  }
  // Reached only for a new id, so an existing note can still be replaced when the store is full.
  if (notes.notes.size() >= MAX_NOTES) return std::string(kNotesFull);
  notes.notes.push_back(std::move(note));
  return std::nullopt;
}

std::optional<std::string> save_notes(NotesCtx& notes) {
  // A store refused at start-up never writes; the message is the save-failed prefix plus the
  // reason.
  if (!notes.save_refused.empty()) return kNotesSaveFailed + notes.save_refused;
  // Built by hand so the notes are not copied: {"cfg":...,"notes":[...],"v":1}.
  // Comparing a note with its last written copy costs far less than writing it out again.
  std::string text = "{\"cfg\":" + compact_json(notes.cfg) + ",\"notes\":[";
  // Built afresh each save, so cache entries of removed notes drop out.
  std::map<std::string, std::pair<json, std::string>> written;
  for (size_t i = 0; i < notes.notes.size(); ++i) {
    const json& note = notes.notes[i];
    std::string id = note_id(note);
    auto old = notes.written.find(id);
    std::pair<json, std::string> entry;
    // json_same, not ==, so a note whose 3 became 3.0 gets fresh text even though nlohmann
    // compares them equal.
    if (old != notes.written.end() && json_same(old->second.first, note)) entry = std::move(old->second);
    else entry = {note, compact_json(note)};
    if (i) text += ',';
    text += entry.second;
    // If two notes share an id, try_emplace keeps the first entry.
    written.try_emplace(std::move(id), std::move(entry));
  }
  text += "],\"v\":1}";
  // The cache describes the notes in memory, so it is replaced even if the write below fails.
  notes.written = std::move(written);
  if (auto error = write_atomic(notes.path, text)) return kNotesSaveFailed + *error;
  // Cleared only after a successful write, so a failed save leaves the store dirty.
  notes.dirty = false;
  return std::nullopt;
}

void prepare_note_texts(NotesCtx& notes) {
  for (const auto& note : notes.notes) {
    std::string id = note_id(note);
    // Only ids with no cached text are filled; existing entries stay.
    if (!notes.written.count(id)) notes.written.try_emplace(id, note, compact_json(note));
  }
}

std::optional<std::string> save_change(NotesCtx& notes) {
  notes.dirty = true;
  return save_notes(notes);
}

// Stored st {"x":10,"open":false} with incoming st {"open":true,"x":99} gives
// {"x":10,"open":true}; an incoming null open or top is ignored. Without a stored note or stored
// st object, the incoming note is kept as it is.
json merge_sticky_state(const std::vector<json>& stored, json incoming) {
  if (!incoming.is_object()) return incoming;
  const json* old = find_note(stored, note_id(incoming));
  if (!old) return incoming;
  auto old_st = old->find("st");
  if (old_st == old->end() || !old_st->is_object()) return incoming;
  json st = *old_st;
  auto in_st = incoming.find("st");
  if (in_st != incoming.end() && in_st->is_object()) {
    for (const char* key : {"open", "top"}) {
      auto v = in_st->find(key);
      if (v != in_st->end() && !v->is_null()) st[key] = *v;
    }
  }
  incoming["st"] = std::move(st);
  return incoming;
}

// One level less than the note limit allows, since cfg sits one level down in notes.json.
bool valid_notes_cfg(const json& cfg) { return cfg.is_object() && json_depth(cfg) <= kMaxCfgDepth; }

json merge_notes_cfg(const json& stored, json incoming) {
  auto shown = stored.is_object() ? stored.find("trayInfo") : stored.end();
  // Only a stored true is forced; a stored false or a missing mark lets the page's value through.
  if (shown != stored.end() && shown->is_boolean() && shown->get<bool>()) incoming["trayInfo"] = true;
  return incoming;
}

std::optional<int64_t> has_active_reminder(const json& note) {
  if (!note.is_object()) return std::nullopt;
  auto del = note.find("del");
  // A positive "del" marks the note deleted, and a deleted note has no reminder.
  if (del != note.end() && del->is_number() && del->get<double>() > 0) return std::nullopt;
  auto rem = note.find("rem");
  if (rem == note.end() || !rem->is_object()) return std::nullopt;
  auto done = rem->find("done");
  if (done != rem->end() && done->is_boolean() && done->get<bool>()) return std::nullopt;
  auto at = rem->find("at");
  if (at == rem->end() || !at->is_number()) return std::nullopt;
  int64_t ms;
  // Unsigned values above the int64_t range clamp to its maximum, which the kMaxDateMs check then
  // rejects.
  if (at->is_number_unsigned()) {
    auto u = at->get<uint64_t>();
    ms = u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                        : static_cast<int64_t>(u);
  } else if (at->is_number_integer()) {
    ms = at->get<int64_t>();
  } else {
    // Fractions are truncated: an "at" of 1900.7 gives 1900.
    double d = std::trunc(at->get<double>());
    // 9.2233720368547758e18 is 2^63, the first double outside int64_t; values beyond are clamped
    // before the cast.
    if (d >= 9.2233720368547758e18) ms = std::numeric_limits<int64_t>::max();
    else if (d <= -9.2233720368547758e18) ms = std::numeric_limits<int64_t>::min();
    else ms = static_cast<int64_t>(d);
  }
  // A time no Date can hold would keep the tray running for ever: no reminder.
  if (ms <= 0 || ms > kMaxDateMs) return std::nullopt;
  return ms;
}

bool reminder_due(const NotesCtx& notes, const std::string& id, int64_t at, int64_t now) {
  // With started 100000 and grace 60000, a reminder at 40000 can be due once now reaches it, while
  // one at 39999 never is.
  return at <= now && at >= notes.started - REMINDER_GRACE_MS && !notes.fired.count({id, at});
}

std::vector<json> take_due_notes(NotesCtx& notes, int64_t now) {
  std::vector<json> due;
  for (const auto& n : notes.notes) {
    auto at = has_active_reminder(n);
    if (!at) continue;
    std::string id = note_id(n);
    if (!reminder_due(notes, id, *at, now)) continue;
    // Keyed by (id, time), so moving a reminder to a new time lets it ring again.
    notes.fired.insert({id, *at});
    // Each id appears at most once in ringing.
    if (std::find(notes.ringing.begin(), notes.ringing.end(), id) == notes.ringing.end()) notes.ringing.push_back(id);
    due.push_back(n);
  }
  return due;
}

bool reminder_ahead(const NotesCtx& notes, int64_t now) {
  for (const auto& n : notes.notes) {
    auto at = has_active_reminder(n);
    // Strictly after now: a reminder exactly at now does not count.
    if (at && *at > now) return true;
  }
  return false;
}

void drop_id(std::vector<std::string>& ids, std::string_view id) {
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

namespace {

// Decodes one code point at s[i] (valid UTF-8 assumed: JSON texts are checked on entry); returns
// its length in bytes.
size_t code_point_at(std::string_view s, size_t i, char32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
  // four.
  size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of s is shortened so reads stay in bounds.
  if (i + len > s.size()) len = s.size() - i;
  char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *cp = v;
  return len == 0 ? 1 : len;
}

bool is_unicode_space(char32_t c) {
  // The code points with Unicode's White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool has_non_space(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    i += code_point_at(s, i, &c);
    if (!is_unicode_space(c)) return true;
  }
  return false;
}

// Counts code points, not bytes, so a cut never splits a character: "héllo" with count 2 gives
// "hé", three bytes.
std::string first_code_points(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) {
    char32_t c;
    i += code_point_at(s, i, &c);
  }
  return std::string(s.substr(0, i));
}

std::string text_field(const json& note, const char* key) {
  if (!note.is_object()) return "";
  auto it = note.find(key);
  return it != note.end() && it->is_string() ? it->get<std::string>() : "";
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  // Replaces non-overlapping matches left to right; from must not be empty, since an empty match
  // never advances pos.
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  out.append(s, pos);
  s = std::move(out);
}

// "  a \n b " gives "a b": leading and trailing runs vanish and each inner run becomes one space.
std::string collapse_spaces(std::string_view s) {
  std::string out;
  bool pending = false;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t len = code_point_at(s, i, &c);
    if (is_unicode_space(c)) {
      pending = !out.empty();
    } else {
      if (pending) out += ' ';
      pending = false;
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string reminder_word(std::string_view lang) {
  // Any lang other than "en" or "ms" gets the first text.
  return std::string(pick_by_lang(lang, "Pengingat", "Reminder", "Peringatan"));
}

// The title when it has a non-space character, else the text, cut to 80 code points after the
// reminder word and a separator; a blank title with empty text gives the word alone.
std::string notification_title(const json& note, std::string_view lang) {
  std::string source = text_field(note, "title");
  if (!has_non_space(source)) source = text_field(note, "text");
  std::string head = first_code_points(source, 80);
  return head.empty() ? reminder_word(lang) : reminder_word(lang) + " \xC2\xB7 " + head;
}

// The plain text when it has a non-space character, else the html with tags turned into spaces,
// four entities decoded and spaces collapsed: "<p>a&amp;b</p><p>c</p>" gives "a&b c". The result
// is cut to 160 code points, and an empty result gives the fixed fallback.
std::string notification_body(const json& note) {
  std::string source = text_field(note, "text");
  if (!has_non_space(source)) {
    std::string html = text_field(note, "html");
    source.clear();
    bool in_tag = false;
    for (char c : html) {
      if (c == '<') {
        source += ' ';
        in_tag = true;
      } else if (c == '>') {
        in_tag = false;
      } else if (!in_tag) {
        source += c;
      }
    }
    replace_all(source, "&nbsp;", " ");
    replace_all(source, "&amp;", "&");
    replace_all(source, "&lt;", "<");
    replace_all(source, "&gt;", ">");
    source = collapse_spaces(source);
  }
  std::string body = first_code_points(source, 160);
  return body.empty() ? "Dovira" : body;
}

std::string tray_notice_body(std::string_view lang) {
  return std::string(pick_by_lang(lang, "Dovira tetap berjalan di tray agar pengingat bisa berbunyi.",
                                  "Dovira keeps running in the tray so reminders can ring.",
                                  "Dovira terus berjalan di dulang supaya peringatan boleh berbunyi."));
}

// One pass over single bytes, so an escaped '&' is never escaped again: "a<b&" gives
// "a&lt;b&amp;".
std::string escape_body_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace dovira
