// The notes state at start-up, the reminder thread, desktop notifications and alarms.
#include <gio/gio.h>
#include <glib-unix.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "shell/gtk/channel.h"
#include "shell/gtk/notes.h"
#include "shell/gtk/shell.h"
#include "shell/logic/json_text.h"
#include "shell/logic/labels.h"
#include "shell/logic/notes_store.h"

namespace dovira {
namespace {

using nlohmann::json;

// One notification on its way: the service is asked whether it reads markup in bodies, then the
// notification is sent. Both calls are asynchronous, so a hung service delays nothing.
struct PendingNotification {
  GDBusConnection* bus;
  std::string title, body;
  bool urgent;
};

constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";

// Notifications of this run that open Dovira when the user clicks them (main thread only: the
// answers and the service's signals arrive on the main loop).
std::set<uint32_t> own_notifications;
Shell* notified_shell = nullptr;

void on_notified(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;
  uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  if (id != 0 && own_notifications.size() < 1000) own_notifications.insert(id);
}

// A click on one of our notifications is the way back to a window hidden while reminders lie ahead,
// also on a desktop that shows no tray.
void on_notification_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                            GVariant* params, gpointer) {
  uint32_t id = 0;
  const gchar* key = "";
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    g_variant_get(params, "(u&s)", &id, &key);
    if (own_notifications.count(id) == 0 || g_strcmp0(key, "default") != 0 || !notified_shell) return;
    if (ShellWindow* w = notified_shell->front_doc_window()) Shell::reveal_window(w->window);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    uint32_t reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    own_notifications.erase(id);
  }
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotification> job(static_cast<PendingNotification*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Unknown capabilities count as markup: escaping is the safe side.
  bool markup = true;
  if (reply) {
    markup = false;
    g_autofree const gchar** caps = nullptr;
    g_autoptr(GVariant) list = g_variant_get_child_value(reply, 0);
    caps = g_variant_get_strv(list, nullptr);
    for (size_t i = 0; caps && caps[i]; ++i) markup = markup || g_strcmp0(caps[i], "body-markup") == 0;
  }
  std::string body = markup ? escape_body_markup(job->body) : job->body;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(job->urgent ? 2 : 1));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("dovira"));
  const gchar* const actions[] = {"default", kProductName, nullptr};
  g_dbus_connection_call(job->bus, kNotifyName, kNotifyPath, kNotifyName, "Notify",
                         g_variant_new("(susss^asa{sv}i)", "Dovira", 0u, "dovira", job->title.c_str(), body.c_str(),
                                       actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_notified, nullptr);
  g_object_unref(job->bus);
}

// Labels the calling thread for tools that look at the process's threads (bench/notes).
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

void alarm_loop(Shell* shell) {
  name_thread("dovira-remind");
  NotesCtx& n = shell->notes();
  for (uint64_t tick = 1;; ++tick) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<json> due;
    std::string lang;
    {
      std::lock_guard lock(n.lock);
      if (tick == 1) prepare_note_texts(n);
      if (tick % 3 == 0 && n.dirty) save_notes(n);  // a failure keeps dirty set: tried again later
      due = take_due_notes(n, now_ms());
      lang = note_lang(n.cfg);
    }
    for (const auto& note : due) {
      show_notification(*shell, notification_title(note, lang), notification_body(note), true);
      std::string id = note_id(note);
      run_on_main([shell, id] { emit_alarm(*shell, id); });
    }
  }
}

gboolean on_termination_signal(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  save_dirty_notes(*shell);
  g_application_quit(G_APPLICATION(shell->app()));
  return G_SOURCE_CONTINUE;
}

gboolean clear_urgency(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(clear_urgency), nullptr);
  return FALSE;
}

}  // namespace

void Shell::install_notes_state(const std::filesystem::path& data_dir) {
  {
    std::lock_guard lock(notes_->lock);
    load_notes(*notes_, data_dir / "notes.json", now_ms());
  }
  // Unsaved notes are written before the process ends on a termination request.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_termination_signal, this);
}

void Shell::start_reminder_thread() { std::thread(alarm_loop, this).detach(); }

void save_dirty_notes(Shell& shell) {
  NotesCtx& n = shell.notes();
  std::lock_guard lock(n.lock);
  if (n.dirty) save_notes(n);
}

void emit_notes_changed(Shell& shell, const std::string& from, const json& note,
                        const std::optional<std::string>& deleted) {
  json payload = {{"from", from}, {"note", note}, {"del", deleted ? json(*deleted) : json(nullptr)}};
  shell.emit_event("notes-changed", compact_json(payload));
}

void close_sticky_window(Shell& shell, const std::string& id) {
  std::string label = std::string(kStickyPrefix) + id;
  run_on_main([&shell, label] {
    if (ShellWindow* w = shell.find_window(label)) gtk_window_close(w->window);
  });
}

void show_notification(Shell& shell, const std::string& title, const std::string& body, bool urgent) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(shell.app()));
  if (!bus) return;
  // Subscribed once, from the thread that sends the first one; the signals are delivered on the
  // main loop (no thread of ours pushes a main context of its own).
  static std::once_flag subscribed;
  std::call_once(subscribed, [&] {
    notified_shell = &shell;
    g_dbus_connection_signal_subscribe(bus, kNotifyName, kNotifyName, nullptr, kNotifyPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_notification_signal, nullptr, nullptr);
  });
  auto* job = new PendingNotification{G_DBUS_CONNECTION(g_object_ref(bus)), title, body, urgent};
  g_dbus_connection_call(bus, kNotifyName, kNotifyPath, kNotifyName, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_capabilities, job);
}

void emit_alarm(Shell& shell, const std::string& id) {
  ShellWindow* w = shell.front_doc_window();
  if (!w) return;
  Shell::reveal_window(w->window);
  gtk_window_set_urgency_hint(w->window, TRUE);
  g_signal_handlers_disconnect_by_func(w->window, reinterpret_cast<gpointer>(clear_urgency), nullptr);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(clear_urgency), nullptr);
  shell.emit_event("alarm", compact_json(json{{"id", id}, {"to", w->label}}));
}

}  // namespace dovira
