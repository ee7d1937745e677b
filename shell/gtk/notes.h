// Notes and reminders on the GTK side: events, desktop notifications, alarms and the saves that
// must happen before the process ends.
#pragma once

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace dovira {

class Shell;

// "notes-changed" to every window: from = the causing window's label ("" for the shell itself).
void emit_notes_changed(Shell& shell, const std::string& from, const nlohmann::json& note,
                        const std::optional<std::string>& deleted);

// Asks the note's sticky window, if any, to close (a close request, not a destroy).
void close_sticky_window(Shell& shell, const std::string& id);

// Sets the tray menu's texts for the notes language (the tray fills its items in).
void relabel_tray_menu(Shell& shell, const std::string& lang);

// Sends a desktop notification without waiting for the notification service; failures are
// ignored. Safe from any thread; never call it with the notes lock held.
void show_notification(Shell& shell, const std::string& title, const std::string& body, bool urgent);

// Main thread: brings the front document window forward and tells its page to ring the note.
void emit_alarm(Shell& shell, const std::string& id);

// Main thread: opens the note's sticky-note window, or brings it forward when it is open already.
// nullopt on success, else the error text.
std::optional<std::string> open_sticky_window(Shell& shell, const std::string& id);

// Main thread: records the moves and resizes of a sticky window in its note (written by the
// reminder thread within three seconds, never from the handler).
void watch_sticky_window(Shell& shell, GtkWindow* window, const std::string& label);

// Main thread: a sticky window has gone. Outside a quit its note is marked closed and written.
void on_sticky_destroyed(Shell& shell, const std::string& label);

// Writes the notes when they hold unsaved changes (before exit, on a termination signal, before a
// restart). Any thread.
void save_dirty_notes(Shell& shell);

}  // namespace dovira
