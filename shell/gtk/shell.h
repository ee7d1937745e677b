// The running shell: the application handle that every GTK-side part reaches.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/logic/app_config.h"
#include "shell/logic/ctx.h"
#include "shell/logic/notes_store.h"

namespace dovira {

class Shell;

struct ShellWindow {
  Shell* shell = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool close_hook = false;  // the page handles close requests itself
  // A close request handed to the page and not yet taken by it (its script has not run): a page
  // that stays silent this long is hung, and the next request closes the window without it.
  gint64 close_sent_us = 0;
  bool close_pending = false;
  bool closing = false;  // being destroyed: a web process ending now is not a crash
  std::vector<gint64> crashes_us;  // recent web-process crashes, to stop reloading a page that keeps crashing
  // To be shown once its page has drawn its first view (or after kShowFallbackMs, whichever is first).
  bool show_when_ready = false;
  guint show_fallback = 0;
  // Key presses handed to the page since its document began. The engine passes keys to the page one
  // at a time while a close request goes at once, so the request names this count and the page takes
  // those keys before it closes. A key the page leaves unhandled comes back through GTK once more
  // (same time, same key): the last few are remembered so it is not counted twice.
  uint64_t keys_sent = 0;
  std::array<std::pair<guint32, guint16>, 16> recent_keys{};
  size_t recent_key_at = 0;
};

// How long a window waits for its page before it is shown anyway (a page that never gets ready).
inline constexpr guint kShowFallbackMs = 8000;

// How long a page may take to pick up a close request before the next one closes its window.
inline constexpr gint64 kHungCloseUs = 3 * G_USEC_PER_SEC;

class Shell {
 public:
  Shell(AppContext context, bool automation);

  GtkApplication* app() const { return app_; }
  const AppContext& context() const { return context_; }
  Ctx& ctx() { return *ctx_; }
  bool has_ctx() const { return ctx_ != nullptr; }
  NotesCtx& notes() { return *notes_; }  // any thread; fields under its lock
  bool automation() const { return automation_; }
  const std::string& bridge_key() const { return bridge_key_; }

  // Runs the event loop; returns the process exit code.
  int run(int argc, char** argv);

  // Windows (main thread only).
  ShellWindow* find_window(const std::string& label);
  ShellWindow* find_window(WebKitWebView* view);
  std::vector<std::string> window_labels() const;
  std::vector<ShellWindow*> doc_windows();
  ShellWindow* front_doc_window();
  static void reveal_window(GtkWindow* window);
  // Opens a document window with the given files; the label, or the error text.
  std::string open_doc_window(const std::vector<std::filesystem::path>& files, bool* ok);
  void destroy_window(const std::string& label);
  // A sticky-note window (main thread): undecorated, out of the taskbar and pager, kept above
  // others when top; titled until its page names it; nullptr when the label exists already or the
  // window cannot be made.
  ShellWindow* create_sticky_window(const std::string& label, const std::string& title, int width, int height,
                                    std::optional<std::pair<int, int>> position, bool top);
  // Asks a window to close through its page (which writes what it holds first); a window without a
  // page close handler is destroyed at once.
  void close_through_page(const std::string& label);
  // Ends the run after Quit: sticky windows are closed through their pages, then the loop exits
  // (after three seconds at the latest).
  void finish_quit();
  // The tray's icon is shown by a status-notifier host (a tray to come back to).
  std::atomic<bool> tray_connected{false};
  // A user's close request (the window manager's close button or Alt+F4).
  void request_close(ShellWindow* w);
  // The window's web process ended without being asked to: its page is loaded again (its work state
  // comes back from the shell's state file), unless it keeps crashing.
  void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason);

  // Sends a named event with a JSON payload to every window's page.
  void emit_event(const std::string& name, const std::string& payload_json);

  std::atomic<bool> quitting{false};

  // The arguments the process was started with and its executable's path, as resolved at start.
  const std::vector<std::string>& launch_args() const { return launch_args_; }
  const std::filesystem::path& executable() const { return executable_; }

 private:
  friend struct ShellCallbacks;
  void on_close_taken(const std::string& label, GAsyncResult* result);
  // The view whose web process a new document window shares, or none.
  WebKitWebView* shared_process_view(bool sticky);
  bool setup_app(const std::vector<std::string>& args, const std::filesystem::path& cwd, std::string* error);
  void on_second_instance(const std::vector<std::string>& args, const std::filesystem::path& cwd);
  struct WindowSpec {
    std::string label, title;
    bool visible = true;
    std::optional<std::pair<double, double>> position;
    int width = 1280, height = 820, min_width = 360, min_height = 480;
    bool sticky = false, keep_above = false;
  };
  ShellWindow* create_window(const std::string& label, const std::string& title, bool visible,
                             std::optional<std::pair<double, double>> position);
  ShellWindow* create_window(const WindowSpec& spec);
  void on_window_destroyed(const std::string& label);

  // Named start-up steps that the notes, tray and reminder parts fill in.
  void install_notes_state(const std::filesystem::path& data_dir);
  void build_tray();
  void reopen_sticky_windows();
  void start_reminder_thread();

  GtkApplication* app_ = nullptr;
  AppContext context_;
  std::unique_ptr<Ctx> ctx_;
  std::unique_ptr<NotesCtx> notes_ = std::make_unique<NotesCtx>();
  bool automation_ = false;
  bool started_ = false;
  bool service_ = false;  // started as a D-Bus service (--gapplication-service)
  std::string bridge_key_;
  std::atomic<uint32_t> window_counter_{1};
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
  std::vector<std::string> launch_args_;
  std::filesystem::path executable_;
  bool quit_timer_ = false;
};

// The process entry: registers services, builds the context and runs the loop. Never returns.
[[noreturn]] void run_shell(int argc, char** argv);

}  // namespace dovira
