// Note and alarm commands: thin handlers over the store in shell/logic/notes_store. No window,
// event or notification is touched while the notes lock is held.
#include <mutex>
#include <utility>

#include "shell/gtk/commands.h"
#include "shell/gtk/notes.h"
#include "shell/gtk/shell.h"
#include "shell/logic/command_args.h"
#include "shell/logic/json_text.h"
#include "shell/logic/labels.h"
#include "shell/logic/notes_store.h"

namespace dovira {
namespace {

using nlohmann::json;

ArgReader args_of(const std::shared_ptr<Call>& call) { return ArgReader(call->command(), call->args, call->raw); }

bool in_trash(const json& note) {
  auto del = note.find("del");
  return del != note.end() && del->is_number() && del->get<double>() > 0;
}

// With an `id` (a sticky-note window asking for its own note) only that note is sent, so twenty
// sticky windows do not each copy and parse the whole store.
void notes_load(Shell& shell, const std::shared_ptr<Call>& call) {
  std::optional<std::string> only;
  if (call->args.is_object() && call->args.contains("id")) {
    ArgReader args = args_of(call);
    only = args.text("id");
    if (!only) return call->reject(args.error());
  }
  NotesCtx& n = shell.notes();
  json answer = json::object();
  {
    std::lock_guard lock(n.lock);
    answer["cfg"] = n.cfg;
    if (!only) {
      answer["notes"] = json(n.notes);
    } else {
      answer["notes"] = json::array();
      for (const auto& note : n.notes)
        if (note_id(note) == *only) {
          answer["notes"].push_back(note);
          break;
        }
    }
  }
  answer["now"] = now_ms();
  call->answer_json(answer);
}

void note_put(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto incoming = args.value("note");
  if (!incoming) return call->reject(args.error());
  NotesCtx& n = shell.notes();
  json merged;
  {
    std::lock_guard lock(n.lock);
    merged = merge_sticky_state(n.notes, std::move(*incoming));
    if (auto error = upsert_note(n, merged)) return call->reject(*error);
    if (auto error = save_change(n)) return call->reject(*error);
  }
  std::string id = note_id(merged);
  if (in_trash(merged)) close_sticky_window(shell, id);
  emit_notes_changed(shell, call->label(), merged, std::nullopt);
  call->answer_null();
}

void note_del(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto id = args.text("id");
  if (!id) return call->reject(args.error());
  NotesCtx& n = shell.notes();
  {
    std::lock_guard lock(n.lock);
    std::erase_if(n.notes, [&](const json& note) { return note_id(note) == *id; });
    drop_id(n.ringing, *id);
    if (auto error = save_change(n)) return call->reject(*error);
  }
  close_sticky_window(shell, *id);
  emit_notes_changed(shell, call->label(), nullptr, *id);
  call->answer_null();
}

void notes_cfg(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto cfg = args.value("cfg");
  if (!cfg) return call->reject(args.error());
  if (!valid_notes_cfg(*cfg)) return call->reject(kNotesCfgInvalid);
  NotesCtx& n = shell.notes();
  std::string lang;
  {
    std::lock_guard lock(n.lock);
    // A page that read the settings before the tray notice was shown must not bring it back.
    n.cfg = merge_notes_cfg(n.cfg, std::move(*cfg));
    if (auto error = save_change(n)) return call->reject(*error);
    lang = note_lang(n.cfg);
  }
  relabel_tray_menu(shell, lang);
  call->answer_null();
}

void alarms_pending(Shell& shell, const std::shared_ptr<Call>& call) {
  NotesCtx& n = shell.notes();
  json answer = json::object();
  {
    std::lock_guard lock(n.lock);
    answer["missed"] = std::exchange(n.missed, {});
    answer["ringing"] = n.ringing;
  }
  call->answer_json(answer);
}

void alarm_stop(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto id = args.text("id");
  if (!id) return call->reject(args.error());
  NotesCtx& n = shell.notes();
  {
    std::lock_guard lock(n.lock);
    drop_id(n.ringing, *id);
  }
  shell.emit_event("alarm-stop", compact_json(json{{"id", *id}}));
  call->answer_null();
}

bool tray_off(const json& cfg) {
  auto tray = cfg.find("tray");
  return tray != cfg.end() && tray->is_boolean() && !tray->get<bool>();
}

bool true_flag(const json& cfg, const char* key) {
  auto v = cfg.find(key);
  return v != cfg.end() && v->is_boolean() && v->get<bool>();
}

// A closing document window asks whether to stay alive hidden, so reminders ahead can still ring.
void keep_running(Shell& shell, const std::shared_ptr<Call>& call) {
  if (shell.quitting.load() || !is_doc_label(call->label())) return call->answer_json(false);
  NotesCtx& n = shell.notes();
  {
    std::lock_guard lock(n.lock);
    // Also without a tray host: the reminder's notification and a second launch bring the window
    // back, and a reminder set for later must still ring.
    if (tray_off(n.cfg) || !reminder_ahead(n, now_ms()))
      return call->answer_json(false);
  }
  for (ShellWindow* w : shell.doc_windows())
    if (w->label != call->label() && gtk_widget_get_visible(GTK_WIDGET(w->window))) return call->answer_json(false);
  std::optional<std::string> notice_lang;
  {
    std::lock_guard lock(n.lock);
    if (!true_flag(n.cfg, "trayInfo")) {
      n.cfg["trayInfo"] = true;
      save_change(n);
      notice_lang = note_lang(n.cfg);
    }
  }
  if (g_getenv("DOVIRA_TRACE_CLOSE")) g_printerr("dovira-keep-running %s notice %d\n", call->label().c_str(), notice_lang ? 1 : 0);
  // Shown after the lock is released: a slow notification service must never hold the notes.
  if (notice_lang) show_notification(shell, "Dovira", tray_notice_body(*notice_lang), false);
  call->answer_json(true);
}

void quit_cancel(Shell& shell, const std::shared_ptr<Call>& call) {
  shell.quitting.store(false);
  call->answer_null();
}

const Command kNotesCommands[] = {
    {"notes_load", notes_load},         {"note_put", note_put},     {"note_del", note_del},
    {"notes_cfg", notes_cfg},           {"alarms_pending", alarms_pending}, {"alarm_stop", alarm_stop},
    {"keep_running", keep_running},     {"quit_cancel", quit_cancel},
};

}  // namespace

std::span<const Command> notes_commands() { return kNotesCommands; }

}  // namespace dovira
