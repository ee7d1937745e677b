// Update checks, content bundle downloads and the shell's own update with its restart in place.
// All three run on the worker pool; only the restart itself runs on the main thread.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "shell/gtk/commands.h"
#include "shell/gtk/notes.h"
#include "shell/gtk/shell.h"
#include "shell/logic/command_args.h"
#include "shell/logic/json_text.h"
#include "shell/logic/updates.h"
#include "shell/logic/write_atomic.h"

namespace dovira {
namespace {

using nlohmann::json;

// `beta` may be missing or null: the stable channel.
std::optional<bool> beta_of(const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto beta = args.optional_boolean("beta");
  if (!beta) {
    call->reject(args.error());
    return std::nullopt;
  }
  return beta->value_or(false);
}

void update_check(Shell& shell, const std::shared_ptr<Call>& call) {
  auto beta = beta_of(call);
  if (!beta) return;
  auto result = dovira::update_check(*shell.ctx().bundles, shell.ctx().device_id, *beta);
  if (auto* error = std::get_if<std::string>(&result)) return call->reject(*error);
  call->answer_json(std::get<json>(result));
}

void update_download(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto version = args.text("version");
  if (!version) return call->reject(args.error());
  auto beta = beta_of(call);
  if (!beta) return;
  if (auto error = dovira::update_download(*shell.ctx().bundles, *version, *beta)) return call->reject(*error);
  call->answer_null();
}

// Restart in place, on the main thread: every document page saves its work, the notes are saved,
// the single-instance name is released and the new executable replaces this process image (a
// second process would only hand its command line to this one and end).
// What a document page does before its window closes, without closing it: edits committed, notes
// flushed, the work state written.
constexpr const char* kSaveWork =
    "if (typeof commitEdits === 'function') commitEdits();"
    "if (typeof nFlush === 'function') await nFlush();"
    "if (typeof persist === 'function') await persist();"
    "while (typeof saving !== 'undefined' && saving) await saving;"
    "return true;";

struct Restart {
  Shell* shell;
  int waiting = 0;
  bool done = false;
  guint timeout = 0;
};

[[noreturn]] void exec_now(Shell& shell) {
  save_dirty_notes(shell);
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(shell.app()))) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", kAppIdentifier), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  std::vector<char*> argv;
  // A driver that controlled this run cannot follow the new image: the new one starts on its own.
  for (const auto& a : shell.launch_args())
    if (a != "--automation") argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string path = shell.executable().string();
  ::execv(path.c_str(), argv.data());
  // The new executable could not start: the old image is gone from disk, but this process still
  // runs; end it as Quit would rather than leave windows whose shell cannot update again.
  g_printerr("Dovira gagal dimulai ulang: %s\n", std::strerror(errno));
  std::exit(1);
}

void restart_step(Restart* r) {
  if (r->done || r->waiting > 0) return;
  r->done = true;
  if (r->timeout) g_source_remove(r->timeout);
  exec_now(*r->shell);
}

void on_page_saved(GObject* view, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Restart*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  --r->waiting;
  restart_step(r);
}

void restart_in_place(Shell& shell) {
  auto* r = new Restart{&shell};  // lives until the exec
  for (ShellWindow* w : shell.doc_windows()) {
    if (!w->view) continue;
    ++r->waiting;
    webkit_web_view_call_async_javascript_function(
        w->view, kSaveWork, -1, nullptr, nullptr, nullptr,
        nullptr, on_page_saved, r);
  }
  // A page that does not answer in time does not hold the update back.
  r->timeout = g_timeout_add(5000, [](gpointer p) -> gboolean {
    auto* r = static_cast<Restart*>(p);
    r->timeout = 0;
    r->waiting = 0;
    restart_step(r);
    return G_SOURCE_REMOVE;
  }, r);
  restart_step(r);
}

void shell_update_install(Shell& shell, const std::shared_ptr<Call>& call) {
  auto beta = beta_of(call);
  if (!beta) return;
  static std::atomic<bool> installing{false};
  if (installing.exchange(true)) return call->reject(update_text::kInstalling);
  auto fail = [&call](const std::string& message) {
    installing.store(false);
    call->reject(message);
  };
  auto updater = shell_updater(*beta);
  if (auto* error = std::get_if<std::string>(&updater)) return fail(*error);
  const ShellUpdater& u = std::get<ShellUpdater>(updater);
  auto found = check_shell_update(u);
  if (auto* error = std::get_if<std::string>(&found)) return fail(*error);
  const auto& manifest = std::get<std::optional<ShellManifest>>(found);
  if (!manifest) return fail(update_text::kNoShellUpdate);
  auto package = download_shell_package(u, *manifest);
  if (package.index() == 1) return fail(std::get<1>(package));
  if (shell.executable().empty()) return fail(update_text::kBadAddress);
  // Written beside the old executable, flushed and renamed over it (its mode kept).
  if (auto error = write_atomic(shell.executable(), std::get<0>(package))) return fail(*error);
  run_on_main([&shell] { restart_in_place(shell); });
}

const Command kUpdateCommands[] = {
    {"update_check", update_check, true},
    {"update_download", update_download, true},
    {"shell_update_install", shell_update_install, true},
};

}  // namespace

std::span<const Command> update_commands() { return kUpdateCommands; }

}  // namespace dovira
