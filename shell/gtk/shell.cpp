#include "shell/gtk/shell.h"

#include <glib/gstdio.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

#include "shell/gtk/channel.h"
#include "shell/gtk/notes.h"
#include "shell/gtk/webview.h"
#include "shell/logic/cli_args.h"
#include "shell/logic/device_id.h"
#include "shell/logic/file_bridge.h"
#include "shell/logic/labels.h"
#include "shell/logic/sticky_place.h"
#include "shell/logic/text.h"
#include "shell/logic/update_config.h"

namespace dovira {
namespace fs = std::filesystem;

namespace {

std::string random_key() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return to_hex(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

GdkPixbuf* icon_pixbuf(const AppContext& context) {
  if (context.icon_rgba.size() != 32 * 32 * 4) return nullptr;
  g_autoptr(GBytes) bytes = g_bytes_new(context.icon_rgba.data(), context.icon_rgba.size());
  return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
}

// The arguments as the system gave them: a file name may hold any bytes but "/" and NUL, and a
// name made UTF-8 here would name another file (or none). Texts for pages are made UTF-8 later.
std::vector<std::string> raw_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
  return args;
}

}  // namespace

// Asked of a page whose window waits to be shown: answers once the page reports itself ready, which
// it does after drawing its first view. The flag survives the loader writing the page over itself.
constexpr char kWhenReady[] = R"JS(
if (window.__DOVIRA_READY === true) return true;
return await new Promise((ok) => {
  let ready = window.__DOVIRA_READY;
  Object.defineProperty(window, '__DOVIRA_READY', { configurable: true, enumerable: true,
    get: () => ready, set: (v) => { ready = v; if (v === true) ok(true); } });
});
)JS";

void show_now(ShellWindow* w) {
  if (!w->show_when_ready) return;
  w->show_when_ready = false;
  if (w->show_fallback) g_source_remove(w->show_fallback);
  w->show_fallback = 0;
  gtk_widget_show(GTK_WIDGET(w->window));
}

struct ShellCallbacks {
  // A window that waits for its page: each finished load asks the page (a reload or the loader
  // going on to another page drops the earlier question unanswered).
  static void on_load_for_show(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    Shell& shell = *static_cast<Shell*>(data);
    ShellWindow* w = shell.find_window(view);
    if (!w || !w->show_when_ready) return;
    auto* asked = new std::pair<Shell*, std::string>(&shell, w->label);
    webkit_web_view_call_async_javascript_function(view, kWhenReady, -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_page_ready, asked);
  }

  static void on_page_ready(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::pair<Shell*, std::string>> asked(static_cast<std::pair<Shell*, std::string>*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) return;
    if (ShellWindow* w = asked->first->find_window(asked->second)) show_now(w);
  }

  static gboolean on_show_fallback(gpointer data) {
    auto* asked = static_cast<std::pair<Shell*, std::string>*>(data);
    if (ShellWindow* w = asked->first->find_window(asked->second)) {
      w->show_fallback = 0;
      // A page still not ready (a very slow machine, a broken page) must not leave the user with
      // nothing on screen; the trace tells this case from the usual one.
      if (w->show_when_ready && g_getenv("DOVIRA_TRACE_LOAD"))
        g_printerr("dovira-show %s before its page was ready\n", w->label.c_str());
      show_now(w);
    }
    return G_SOURCE_REMOVE;
  }

  static int on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(cmdline, &argc);
    std::vector<std::string> args = raw_args(argc, argv);
    const char* cwd = g_application_command_line_get_cwd(cmdline);
    fs::path dir = cwd ? fs::path(cwd) : fs::path();
    if (!shell.started_) {
      shell.started_ = true;
      std::string error;
      if (!shell.setup_app(args, dir, &error)) {
        g_application_command_line_printerr(cmdline, "Dovira gagal dijalankan: %s\n", error.c_str());
        return 1;
      }
      return 0;
    }
    shell.on_second_instance(args, dir);
    return 0;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    // With DOVIRA_TRACE_CLOSE set, each close request is printed (tests tell a request the window
    // never got from one it got and did not finish).
    if (g_getenv("DOVIRA_TRACE_CLOSE"))
      g_printerr("dovira-close %s %s %llu\n", w->label.c_str(), w->close_hook && w->view ? "page" : "plain",
                 static_cast<unsigned long long>(w->keys_sent));
    if (!w->close_hook || !w->view) return FALSE;
    // The page decides: its handler may refuse, or destroy the window itself.
    w->shell->request_close(w);
    return TRUE;
  }

  static gboolean on_view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    std::pair<guint32, guint16> key{event->time, event->hardware_keycode};
    for (const auto& seen : w->recent_keys)
      if (seen == key && key.first != 0) return FALSE;  // handed back by the engine: already counted
    w->recent_keys[w->recent_key_at++ % w->recent_keys.size()] = key;
    ++w->keys_sent;
    return FALSE;
  }

  static void on_view_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* w = static_cast<ShellWindow*>(data);
    w->keys_sent = 0;  // a new document counts its own keys
  }

  static void on_close_taken(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::pair<Shell*, std::string>> taken(static_cast<std::pair<Shell*, std::string>*>(data));
    taken->first->on_close_taken(taken->second, result);
  }

  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    static_cast<Shell*>(data)->on_web_process_gone(view, reason);
  }

  static void on_activate(GApplication*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (!shell.started_) return;
    if (ShellWindow* w = shell.front_doc_window()) Shell::reveal_window(w->window);
  }

  // Started as a D-Bus service: the shell starts as after a login (in the tray, its main window
  // hidden); the desktop's activation or a later launch brings a window forward.
  static gboolean start_service(gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (shell.started_) return G_SOURCE_REMOVE;
    shell.started_ = true;
    g_autofree char* cwd = g_get_current_dir();
    std::string error;
    if (!shell.setup_app({"dovira", "--hidden"}, cwd ? fs::path(cwd) : fs::path(), &error)) {
      g_printerr("Dovira gagal dijalankan: %s\n", error.c_str());
      std::exit(1);
    }
    return G_SOURCE_REMOVE;
  }

  static void on_startup(GApplication*, gpointer data) { g_idle_add(start_service, data); }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* pair = static_cast<std::pair<Shell*, std::string>*>(data);
    pair->first->on_window_destroyed(pair->second);
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    ShellWindow* w = shell.find_window(std::string(kMainLabel));
    if (!w) return nullptr;
    gtk_widget_show(GTK_WIDGET(w->window));
    return w->view;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  }
};

Shell::Shell(AppContext context, bool automation)
    : context_(std::move(context)), automation_(automation), bridge_key_(random_key()) {}

int Shell::run(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) launch_args_.emplace_back(argv[i] ? argv[i] : "");
  // Resolved now: once the executable is replaced, /proc/self/exe names the deleted old file.
  std::error_code ec;
  executable_ = fs::canonical("/proc/self/exe", ec);
  app_ = gtk_application_new(kAppIdentifier, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app_, "command-line", G_CALLBACK(ShellCallbacks::on_command_line), this);
  g_signal_connect(app_, "activate", G_CALLBACK(ShellCallbacks::on_activate), this);
  for (int i = 1; i < argc; ++i) service_ = service_ || std::strcmp(argv[i], "--gapplication-service") == 0;
  if (service_) g_signal_connect(app_, "startup", G_CALLBACK(ShellCallbacks::on_startup), this);
  register_page_scheme(*this);
  if (automation_)
    g_signal_connect(webkit_web_context_get_default(), "automation-started",
                     G_CALLBACK(ShellCallbacks::on_automation_started), this);
  int status = g_application_run(G_APPLICATION(app_), argc, argv);
  save_dirty_notes(*this);
  g_object_unref(app_);
  return status;
}

namespace {

// With DOVIRA_TRACE_LOAD set, the steps of the start-up are printed with the wall-clock time, like
// the page loads (bench/sticky tells the shell's start from the pages' this way).
void trace_start(const char* step) {
  static const bool on = g_getenv("DOVIRA_TRACE_LOAD") != nullptr;
  if (on) g_printerr("dovira-start %s %" G_GINT64_FORMAT "\n", step, g_get_real_time());
}

}  // namespace

bool Shell::setup_app(const std::vector<std::string>& args, const fs::path& cwd, std::string* error) {
  trace_start("setup");
  // 1. The data folder.
  const char* base = g_get_user_data_dir();
  if (!base || !*base) {
    *error = "folder data pengguna tidak diketahui";
    return false;
  }
  auto ctx = std::make_unique<Ctx>();
  ctx->data_dir = fs::path(base) / context_.identifier;
  if (g_mkdir_with_parents(ctx->data_dir.c_str(), 0777) != 0) {
    int err = errno;
    *error = ctx->data_dir.string() + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
    return false;
  }
  // 2. Notes.
  install_notes_state(ctx->data_dir);
  // 3-5. Bundles, built-in content, device, documents folder.
  ctx->bundles_dir = ctx->data_dir / "bundles";
  ctx->builtin_content_version = *SemVer::parse(BUILTIN_CONTENT_VERSION);
  ctx->bundles = std::make_unique<BundleStore>(ctx->bundles_dir, ctx->builtin_content_version,
                                               update_config().bundle_public_key);
  ctx->device_id = compute_device_id();
  // Never the folder the program happened to be started from.
  ctx->last_dir = first_dialog_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir());
  // 7-10. Documents named on the command line; the first goes to "main".
  bool hidden = has_hidden_flag(args);
  auto docs = canonical_documents(collect_cli_documents(args, cwd));
  if (!docs.empty()) {
    std::lock_guard lock(ctx->windows_lock);
    ctx->windows.pending_files[std::string(kMainLabel)] = {docs.front()};
  }
  // 11. Install the context.
  ctx_ = std::move(ctx);
  // 12. The main window.
  if (const WindowTemplate* tpl = context_.window_template(kMainLabel)) {
    if (!create_window(tpl->label, tpl->title, !hidden, std::nullopt)) {
      *error = "jendela utama tidak dapat dibuat";
      return false;
    }
  }
  // 13. One more window per further document.
  for (size_t i = 1; i < docs.size(); ++i) {
    bool ok = false;
    open_doc_window({docs[i]}, &ok);
  }
  trace_start("windows");
  build_tray();
  trace_start("tray");
  reopen_sticky_windows();
  trace_start("sticky-windows");
  start_reminder_thread();
  return true;
}

ShellWindow* Shell::create_window(const std::string& label, const std::string& title, bool visible,
                                  std::optional<std::pair<double, double>> position) {
  WindowSpec spec;
  spec.label = label;
  spec.title = title;
  spec.visible = visible;
  spec.position = position;
  return create_window(spec);
}

ShellWindow* Shell::create_sticky_window(const std::string& label, const std::string& title, int width,
                                         int height, std::optional<std::pair<int, int>> position, bool top) {
  WindowSpec spec;
  spec.label = label;
  spec.title = title;
  spec.width = width;
  spec.height = height;
  spec.min_width = kStickyMinWidth;
  spec.min_height = kStickyMinHeight;
  if (position) spec.position = std::pair<double, double>(position->first, position->second);
  spec.sticky = true;
  spec.keep_above = top;
  return create_window(spec);
}

ShellWindow* Shell::create_window(const WindowSpec& spec) {
  const std::string& label = spec.label;
  // One window per label: a second one would share the first one's bookkeeping.
  if (windows_.count(label)) return nullptr;
  auto w = std::make_unique<ShellWindow>();
  w->shell = this;
  w->label = label;
  w->window = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_window_set_title(w->window, spec.title.c_str());
  gtk_window_set_default_size(w->window, spec.width, spec.height);
  GdkGeometry geometry{};
  geometry.min_width = spec.min_width;
  geometry.min_height = spec.min_height;
  gtk_window_set_geometry_hints(w->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (g_autoptr(GdkPixbuf) icon = icon_pixbuf(context_)) gtk_window_set_icon(w->window, icon);
  if (spec.sticky) {
    gtk_window_set_decorated(w->window, FALSE);
    gtk_window_set_skip_taskbar_hint(w->window, TRUE);
    gtk_window_set_skip_pager_hint(w->window, TRUE);
    gtk_window_set_keep_above(w->window, spec.keep_above);
  }
  if (spec.position)
    gtk_window_move(w->window, static_cast<int>(spec.position->first), static_cast<int>(spec.position->second));
  else if (!spec.sticky)
    gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  // Under automation every view is driven (the driver can switch to any window); only the main
  // view waits for the driver to navigate.
  bool automated = automation_ && label == kMainLabel;
  bool shares = is_doc_label(label) || spec.sticky;
  w->view = create_web_view(*this, label, automation_, shares ? shared_process_view(spec.sticky) : nullptr);
  if (spec.sticky) watch_sticky_window(*this, w->window, label);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(ShellCallbacks::on_web_process_terminated), this);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));
  g_signal_connect(w->window, "delete-event", G_CALLBACK(ShellCallbacks::on_delete), w.get());
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(ShellCallbacks::on_view_key), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(ShellCallbacks::on_view_load), w.get());
  auto* destroy_data = new std::pair<Shell*, std::string>(this, label);
  g_signal_connect_data(w->window, "destroy", G_CALLBACK(ShellCallbacks::on_destroy), destroy_data,
                        [](gpointer p, GClosure*) { delete static_cast<std::pair<Shell*, std::string>*>(p); },
                        GConnectFlags(0));
  // A document window appears with its page's first view, never as an empty window or a page half
  // built; under automation the driver shows the window itself.
  bool wait_for_page = spec.visible && !spec.sticky && !automation_;
  if (wait_for_page) {
    w->show_when_ready = true;
    g_signal_connect(w->view, "load-changed", G_CALLBACK(ShellCallbacks::on_load_for_show), this);
    w->show_fallback = g_timeout_add_full(G_PRIORITY_DEFAULT, kShowFallbackMs, ShellCallbacks::on_show_fallback,
                                          new std::pair<Shell*, std::string>(this, label),
                                          [](gpointer p) { delete static_cast<std::pair<Shell*, std::string>*>(p); });
  }
  if (!automated) webkit_web_view_load_uri(w->view, (std::string(kOrigin) + std::string(start_page(label))).c_str());
  if (spec.visible && !wait_for_page) gtk_widget_show(GTK_WIDGET(w->window));
  ShellWindow* raw = w.get();
  windows_[label] = std::move(w);
  return raw;
}

ShellWindow* Shell::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

ShellWindow* Shell::find_window(WebKitWebView* view) {
  for (auto& [label, w] : windows_)
    if (w->view == view) return w.get();
  return nullptr;
}

std::vector<ShellWindow*> Shell::doc_windows() {
  std::vector<std::string> labels;
  for (auto& [label, w] : windows_) labels.push_back(label);
  std::vector<ShellWindow*> out;
  for (const auto& l : order_doc_labels(labels)) out.push_back(windows_[l].get());
  return out;
}

ShellWindow* Shell::front_doc_window() {
  auto list = doc_windows();
  if (list.empty()) {
    bool ok = false;
    std::string label = open_doc_window({}, &ok);
    return ok ? find_window(label) : nullptr;
  }
  for (auto* w : list)
    if (gtk_window_is_active(w->window)) return w;
  for (auto* w : list)
    if (gtk_widget_get_visible(GTK_WIDGET(w->window))) return w;
  return list.front();
}

void Shell::reveal_window(GtkWindow* window) {
  gtk_window_deiconify(window);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

std::string Shell::open_doc_window(const std::vector<fs::path>& files, bool* ok) {
  uint32_t n = window_counter_.fetch_add(1);
  std::string label = "w" + std::to_string(n);
  if (!files.empty() && ctx_) {
    std::lock_guard lock(ctx_->windows_lock);
    ctx_->windows.pending_files[label] = files;
  }
  unsigned k = window_counter_.load() % 6;
  std::optional<std::pair<double, double>> position;
  for (auto& [other, w] : windows_) {
    if (!is_doc_label(other)) continue;
    int x = 0, y = 0;
    gtk_window_get_position(w->window, &x, &y);  // logical pixels already under GTK 3
    position = cascade_position(x, y, 1.0, k);
    break;
  }
  ShellWindow* w = create_window(label, kProductName, true, position);
  *ok = w != nullptr;
  return w ? label : "jendela tidak dapat dibuat";
}

void Shell::destroy_window(const std::string& label) {
  if (ShellWindow* w = find_window(label)) {
    w->closing = true;
    gtk_widget_destroy(GTK_WIDGET(w->window));
  }
}

WebKitWebView* Shell::shared_process_view(bool sticky) {
  // Document windows hold the same trusted page: one web process serves them all, which saves
  // most of a process per window. Sticky-note windows share one process of their own (twenty
  // reopened at start would otherwise start twenty): in the document windows' process a sticky
  // note would stop answering while an office page starts or works through a large file on the
  // same thread. DOVIRA_WEB_PROCESS_PER_WINDOW=1 gives each window its own (for comparison in
  // bench/windows and bench/sticky).
  static const bool separate = g_getenv("DOVIRA_WEB_PROCESS_PER_WINDOW") != nullptr;
  if (separate) return nullptr;
  if (!sticky) {
    for (ShellWindow* w : doc_windows())
      if (w->view && !w->closing) return w->view;
    return nullptr;
  }
  for (auto& [label, w] : windows_)
    if (label.rfind(kStickyPrefix, 0) == 0 && w->view && !w->closing) return w->view;
  return nullptr;
}

void Shell::close_through_page(const std::string& label) {
  ShellWindow* w = find_window(label);
  if (!w || w->closing) return;
  if (w->close_hook && w->view)
    request_close(w);
  else
    destroy_window(label);
}

void Shell::finish_quit() {
  std::vector<std::string> left;
  for (auto& [label, w] : windows_)
    if (!w->closing) left.push_back(label);
  if (left.empty()) {
    g_application_quit(G_APPLICATION(app_));
    return;
  }
  for (const auto& label : left)
    if (ShellWindow* w = find_window(label); w && !w->close_pending) close_through_page(label);
  if (quit_timer_) return;
  quit_timer_ = true;
  // A page that never answers does not keep the process alive.
  g_timeout_add_seconds(3, [](gpointer app) -> gboolean {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_REMOVE;
  }, app_);
}

void Shell::request_close(ShellWindow* w) {
  gint64 now = g_get_monotonic_time();
  if (w->close_pending) {
    if (now - w->close_sent_us < kHungCloseUs) return;  // the page still has time to take the first
    // The page has not run a line since the first request: it is hung. Its web process is ended
    // (windows that share it load their pages again) and the window closes without it.
    if (g_getenv("DOVIRA_TRACE_CLOSE")) g_printerr("dovira-close-hung %s\n", w->label.c_str());
    w->closing = true;
    webkit_web_view_terminate_web_process(w->view);
    gtk_widget_destroy(GTK_WIDGET(w->window));
    return;
  }
  w->close_pending = true;
  w->close_sent_us = now;
  // The expression's own value is true once the page's script has run; the handler goes on by itself,
  // after the keys already handed to the page.
  std::string script = "window.__SHELL__ && window.__SHELL__.__closeRequested(" + std::to_string(w->keys_sent) + "), true";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1,
                                      nullptr, nullptr, nullptr, ShellCallbacks::on_close_taken,
                                      new std::pair<Shell*, std::string>(this, w->label));
}

void Shell::on_close_taken(const std::string& label, GAsyncResult* result) {
  ShellWindow* w = find_window(label);
  if (!w || !w->view) return;
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(w->view, result, &error);
  w->close_pending = false;
  // No page could take the request (its process is gone): the window closes without it.
  if (error && !w->closing) destroy_window(label);
}

void Shell::on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason) {
  ShellWindow* w = find_window(view);
  if (!w || w->closing) return;
  w->close_pending = false;
  w->close_hook = false;
  gint64 now = g_get_monotonic_time();
  std::erase_if(w->crashes_us, [now](gint64 at) { return now - at > 60 * G_USEC_PER_SEC; });
  w->crashes_us.push_back(now);
  // A page that crashes again and again is left as it is; the window still closes.
  if (w->crashes_us.size() > 3) return;
  if (g_getenv("DOVIRA_TRACE_LOAD")) g_printerr("dovira-reload %s\n", w->label.c_str());
  // Loaded again from the loader: the page takes its work state back from the shell.
  auto* label = new std::pair<Shell*, std::string>(this, w->label);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        auto* l = static_cast<std::pair<Shell*, std::string>*>(p);
        if (ShellWindow* again = l->first->find_window(l->second); again && again->view && !again->closing)
          webkit_web_view_load_uri(again->view, (std::string(kOrigin) + std::string(start_page(l->second))).c_str());
        return G_SOURCE_REMOVE;
      },
      label, [](gpointer p) { delete static_cast<std::pair<Shell*, std::string>*>(p); });
}

void Shell::on_window_destroyed(const std::string& label) {
  if (ctx_) {
    std::lock_guard lock(ctx_->windows_lock);
    ctx_->windows.forget_window(label);
  }
  windows_.erase(label);
  if (label.rfind(kStickyPrefix, 0) == 0) on_sticky_destroyed(*this, label);
  if (quitting.load() && doc_windows().empty()) finish_quit();
}

void Shell::on_second_instance(const std::vector<std::string>& args, const fs::path& cwd) {
  auto docs = canonical_documents(collect_cli_documents(args, cwd));
  if (docs.empty()) {
    if (ShellWindow* w = front_doc_window()) reveal_window(w->window);
    return;
  }
  for (const auto& doc : docs) {
    std::string holder;
    if (ctx_) {
      std::lock_guard lock(ctx_->windows_lock);
      auto bound = ctx_->windows.path_items.find(doc);
      if (bound != ctx_->windows.path_items.end()) {
        for (const auto& [label, ids] : ctx_->windows.claims)
          if (std::find(ids.begin(), ids.end(), bound->second) != ids.end()) {
            holder = label;
            break;
          }
      }
    }
    if (ShellWindow* w = holder.empty() ? nullptr : find_window(holder)) {
      reveal_window(w->window);
      continue;
    }
    bool ok = false;
    open_doc_window({doc}, &ok);
  }
}

void Shell::emit_event(const std::string& name, const std::string& payload_json) {
  std::string script = "window.__SHELL__ && window.__SHELL__.__emit(" + nlohmann::json(name).dump() + ", " +
                       payload_json + ")";
  run_on_main([this, script] {
    for (auto& [label, w] : windows_)
      if (w->view)
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

namespace {
struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};
void* build_context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->context.emplace(build_app_context());
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}
}  // namespace

void run_shell(int argc, char** argv) {
  if (sodium_init() < 0) {
    std::cerr << "Dovira gagal dijalankan: libsodium tidak dapat dimulai\n";
    std::exit(1);
  }
  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;

  // The application context is built on a thread with an 8 MiB stack and joined at once.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_context_thread, &job) != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (!job.context) {
    std::cerr << "Dovira gagal dijalankan: " << job.error << "\n";
    std::exit(1);
  }
  g_set_prgname("dovira");
  g_set_application_name(kProductName);
  auto* shell = new Shell(std::move(*job.context), automation);
  int status = shell->run(argc, argv);
  std::exit(status);
}

}  // namespace dovira
