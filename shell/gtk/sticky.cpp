// Sticky-note windows: opening one (the command, the tray and the reopening at start-up), closing
// it, recording its moves, resizes and end in the note, and note_show. The notes lock is always
// released before a window is created, revealed or destroyed and before an event goes out.
#include <mutex>

#include "shell/gtk/commands.h"
#include "shell/gtk/notes.h"
#include "shell/gtk/shell.h"
#include "shell/logic/command_args.h"
#include "shell/logic/json_text.h"
#include "shell/logic/labels.h"
#include "shell/logic/notes_store.h"
#include "shell/logic/sticky_place.h"

namespace dovira {
namespace {

using nlohmann::json;

constexpr const char* kNoteNotFound = "Catatan tidak ditemukan";

json* find_note_mut(NotesCtx& n, std::string_view id) {
  for (auto& note : n.notes)
    if (note_id(note) == id) return &note;
  return nullptr;
}

std::string sticky_label(const std::string& id) { return std::string(kStickyPrefix) + id; }

// Monitor geometry as GTK 3 gives it: logical pixels already.
std::optional<std::vector<MonitorRect>> list_monitors(GdkDisplay* display) {
  if (!display) return std::nullopt;
  int count = gdk_display_get_n_monitors(display);
  if (count <= 0) return std::nullopt;
  std::vector<MonitorRect> out;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (!m) continue;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

std::optional<MonitorRect> primary_monitor(GdkDisplay* display) {
  GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!m && display && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  if (!m) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  return MonitorRect{r.x, r.y, r.width, r.height};
}

size_t open_sticky_count(Shell& shell) {
  size_t n = 0;
  for (const auto& label : shell.window_labels())
    if (label.rfind(kStickyPrefix, 0) == 0) ++n;
  return n;
}

gboolean on_sticky_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* where = static_cast<std::pair<Shell*, std::string>*>(data);
  int x = 0, y = 0, width = 0, height = 0;
  // Logical pixels under GTK 3: no division by the scale.
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  NotesCtx& n = where->first->notes();
  std::lock_guard lock(n.lock);
  if (json* note = find_note_mut(n, std::string_view(where->second).substr(kStickyPrefix.size()))) {
    record_sticky_geometry(*note, x, y, width, height);
    n.dirty = true;
  }
  return FALSE;
}

ArgReader args_of(const std::shared_ptr<Call>& call) { return ArgReader(call->command(), call->args, call->raw); }

void sticky_open(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto id = args.text("id");
  if (!id) return call->reject(args.error());
  // One main-thread step: a second open of the same note while the first runs finds its window.
  auto error = run_on_main_wait<std::optional<std::string>>([&shell, id = *id] { return open_sticky_window(shell, id); });
  if (error) return call->reject(*error);
  call->answer_null();
}

void sticky_close(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto id = args.text("id");
  if (!id) return call->reject(args.error());
  // No window bears an invalid id; answering success would claim a close that did not happen.
  if (!valid_note_id(*id)) return call->reject(kNoteInvalid);
  NotesCtx& n = shell.notes();
  std::optional<json> copy;
  {
    std::lock_guard lock(n.lock);
    if (json* note = find_note_mut(n, *id)) {
      json& st = (*note)["st"];
      if (!st.is_object()) st = json::object();
      st["open"] = false;
      if (auto error = save_change(n)) return call->reject(*error);
      copy = *note;
    }
  }
  if (copy) emit_notes_changed(shell, call->label(), *copy, std::nullopt);
  shell.destroy_window(sticky_label(*id));
  call->answer_null();
}

void note_show(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto id = args.text("id");
  if (!id) return call->reject(args.error());
  run_on_main_wait<bool>([&shell, id = *id] {
    if (ShellWindow* w = shell.front_doc_window()) {
      Shell::reveal_window(w->window);
      shell.emit_event("open-notes", compact_json(json{{"id", id}, {"to", w->label}}));
    }
    return true;
  });
  call->answer_null();
}

const Command kStickyCommands[] = {
    {"sticky_open", sticky_open, true},
    {"sticky_close", sticky_close},
    {"note_show", note_show, true},
};

}  // namespace

std::span<const Command> sticky_commands() { return kStickyCommands; }

std::optional<std::string> open_sticky_window(Shell& shell, const std::string& id) {
  if (!valid_note_id(id)) return std::string(kNoteInvalid);
  std::string label = sticky_label(id);
  if (ShellWindow* w = shell.find_window(label)) {
    Shell::reveal_window(w->window);
    return std::nullopt;
  }
  NotesCtx& n = shell.notes();
  json copy;
  std::string title;
  {
    std::lock_guard lock(n.lock);
    title = sticky_window_title(note_lang(n.cfg));
    json* note = find_note_mut(n, id);
    if (!note) return std::string(kNoteNotFound);
    json& st = (*note)["st"];
    if (!st.is_object()) st = json::object();
    // Already marked open (the reopening at start-up): nothing to write.
    if (!(st.contains("open") && st["open"] == true)) {
      st["open"] = true;
      save_change(n);  // a failure leaves it dirty: the window opens and the next save retries
    }
    copy = *note;
  }
  const json& st = copy["st"];
  auto [width, height] = sticky_size(st);
  GdkDisplay* display = gdk_display_get_default();
  auto position = sticky_position(st, list_monitors(display), primary_monitor(display), width, open_sticky_count(shell));
  bool top = !(st.contains("top") && st["top"].is_boolean()) || st["top"].get<bool>();
  if (!shell.create_sticky_window(label, title, width, height, position, top)) return std::string("Jendela catatan tempel tidak dapat dibuat");
  emit_notes_changed(shell, "", copy, std::nullopt);
  return std::nullopt;
}

void watch_sticky_window(Shell& shell, GtkWindow* window, const std::string& label) {
  g_signal_connect_data(window, "configure-event", G_CALLBACK(on_sticky_configure),
                        new std::pair<Shell*, std::string>(&shell, label),
                        [](gpointer p, GClosure*) { delete static_cast<std::pair<Shell*, std::string>*>(p); },
                        GConnectFlags(0));
}

void on_sticky_destroyed(Shell& shell, const std::string& label) {
  // Windows that were open at Quit stay open in the notes and come back at the next start.
  if (shell.quitting.load()) return;
  NotesCtx& n = shell.notes();
  std::lock_guard lock(n.lock);
  json* note = find_note_mut(n, std::string_view(label).substr(kStickyPrefix.size()));
  if (!note || !note->is_object()) return;
  auto st = note->find("st");
  if (st == note->end() || !st->is_object() || !(st->contains("open") && (*st)["open"] == true)) return;
  (*st)["open"] = false;
  save_change(n);
}

void Shell::reopen_sticky_windows() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(notes_->lock);
    for (const auto& note : notes_->notes)
      if (sticky_is_open(note)) ids.push_back(note_id(note));
  }
  for (const auto& id : ids) open_sticky_window(*this, id);
}

}  // namespace dovira
