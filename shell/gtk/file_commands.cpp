// The file bridge: saving through the native save dialog or straight to a known document, opening
// through the native open dialog, and per-window read grants.
#include <gtk/gtk.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"
#include "shell/logic/command_args.h"
#include "shell/logic/file_bridge.h"
#include "shell/logic/notes_store.h"
#include "shell/logic/text.h"
#include "shell/logic/write_atomic.h"

namespace dovira {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct DialogRequest {
  std::string label;  // the calling window, the dialog's parent
  bool save = false;
  std::string suggested_name;
  std::string filter_name;
  std::vector<std::string> extensions;
  std::optional<fs::path> folder;
};

// A path, nullopt when cancelled, or the error in *error (a location that is not a local file).
struct DialogAnswer {
  std::optional<fs::path> path;
  std::string error;
};

struct DialogRun {
  std::promise<DialogAnswer> answer;
  GtkFileChooserNative* native = nullptr;
  FileDialogTexts texts{};
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  DialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name) answer.path = fs::path(name);
    else answer.error = run->texts.not_local;
  }
  g_object_unref(dialog);
  run->answer.set_value(std::move(answer));
}

// Shows the dialog on the main loop and waits, on this worker, for the user's answer. The main
// loop keeps running meanwhile (no nested loop), and no lock is held.
DialogAnswer run_file_dialog(Shell& shell, DialogRequest request) {
  auto run = std::make_unique<DialogRun>();
  auto result = run->answer.get_future();
  // The page's language reaches the shell with the notes settings.
  std::string lang;
  {
    NotesCtx& n = shell.notes();
    std::lock_guard lock(n.lock);
    lang = note_lang(n.cfg);
  }
  run->texts = file_dialog_texts(lang, request.save);
  run_on_main([&shell, request = std::move(request), run = run.release()] {
    ShellWindow* parent = shell.find_window(request.label);
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        run->texts.title, parent ? parent->window : nullptr,
        request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, run->texts.accept,
        run->texts.cancel);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
    if (request.save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
    if (!request.extensions.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request.filter_name.c_str());
      for (const auto& ext : request.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    g_signal_connect(native, "response", G_CALLBACK(on_dialog_response), run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  });
  return result.get();
}

std::optional<fs::path> copy_last_dir(Ctx& ctx) {
  std::lock_guard lock(ctx.last_dir_lock);
  return ctx.last_dir;
}

void set_last_dir(Ctx& ctx, const fs::path& folder) {
  if (folder.empty()) return;
  std::lock_guard lock(ctx.last_dir_lock);
  ctx.last_dir = folder;
}

std::string upper(const std::string& text) {
  g_autofree char* up = g_utf8_strup(text.c_str(), -1);
  return up ? up : text;
}

// Async.
void save_file(Shell& shell, const std::shared_ptr<Call>& call) {
  std::string bytes;
  if (call->raw) bytes = std::move(call->body);  // the one copy was made when the body was read
  else if (!request_bytes(false, {}, call->args, &bytes)) return call->reject(bytes);
  std::string name;
  if (!suggested_file_name(call->headers, &name)) return call->reject(name);
  std::string ext = name_extension(name);
  DialogRequest request{call->label(), true, name, upper(ext), {}, copy_last_dir(shell.ctx())};
  if (!ext.empty()) request.extensions = {ext};
  DialogAnswer answer = run_file_dialog(shell, std::move(request));
  if (!answer.error.empty()) return call->reject(answer.error);
  if (!answer.path) return call->answer_null();
  // Written like every other file of the shell, so a failed write never destroys the file the
  // user chose to replace.
  if (auto error = write_document(*answer.path, bytes)) return call->reject(msg::kWriteFailed + *error);
  set_last_dir(shell.ctx(), answer.path->parent_path());
  call->answer_json(utf8_lossy(answer.path->native()));
}

// Async.
void save_to(Shell& shell, const std::shared_ptr<Call>& call) {
  std::string bytes;
  if (call->raw) bytes = std::move(call->body);  // the one copy was made when the body was read
  else if (!request_bytes(false, {}, call->args, &bytes)) return call->reject(bytes);
  fs::path path;
  std::string message;
  auto target = decode_header(call->headers, "x-path");
  if (target) {
    // A document opened from a file whose name is not UTF-8 is saved back to that same file.
    std::lock_guard lock(shell.ctx().windows_lock);
    target = issued_path(shell.ctx().windows, *target).native();
  }
  if (!check_save_to_path(target, &path, &message)) return call->reject(message);
  if (auto error = write_document(path, bytes)) return call->reject(msg::kWriteFailed + *error);
  set_last_dir(shell.ctx(), path_parent(path));
  call->answer_json(utf8_lossy(path.native()));
}

// Async.
void pick_open_file(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto kind = args.text("kind");
  auto label = args.text("label");
  if (args.failed()) return call->reject(args.error());
  DialogRequest request{call->label(), false, "", open_filter_label(*label), open_filter_extensions(*kind),
                        copy_last_dir(shell.ctx())};
  DialogAnswer answer = run_file_dialog(shell, std::move(request));
  if (!answer.error.empty()) return call->reject(answer.error);
  if (!answer.path) return call->answer_null();
  fs::path path = *answer.path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  Ctx& ctx = shell.ctx();
  json pair;
  {
    std::lock_guard lock(ctx.windows_lock);
    pair = grant_file(ctx.windows, call->label(), path);
  }
  call->answer_json(pair);
}

void take_open_files(Shell& shell, const std::shared_ptr<Call>& call) {
  Ctx& ctx = shell.ctx();
  json pairs = json::array();
  {
    std::lock_guard lock(ctx.windows_lock);
    for (const auto& p : take_pending(ctx.windows, call->label())) pairs.push_back(file_pair(p));
  }
  call->answer_json(pairs);
}

void read_open_file(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto path = args.text("path");
  if (!path) return call->reject(args.error());
  Ctx& ctx = shell.ctx();
  std::optional<fs::path> granted;
  {
    std::lock_guard lock(ctx.windows_lock);
    granted = take_grant(ctx.windows, call->label(), *path);
  }
  if (!granted) return call->reject(msg::kNotGranted);
  // The granted path is read, not the page's text of it: a name that is not UTF-8 reached the page
  // with replacement characters.
  set_last_dir(ctx, path_parent(*granted));
  std::string error;
  auto bytes = read_bytes(*granted, &error);
  if (!bytes) return call->reject(msg::kReadFailed + error);
  call->answer_bytes(std::move(*bytes));
}

void bind_path(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto path = args.text("path");
  auto id = args.text("id");
  if (args.failed()) return call->reject(args.error());
  Ctx& ctx = shell.ctx();
  {
    std::lock_guard lock(ctx.windows_lock);
    dovira::bind_path(ctx.windows, *path, *id);
  }
  call->answer_null();
}

const Command kFileCommands[] = {
    {"save_file", save_file, true},         {"save_to", save_to, true},
    {"pick_open_file", pick_open_file, true}, {"take_open_files", take_open_files},
    {"read_open_file", read_open_file},     {"bind_path", bind_path},
};

}  // namespace

std::span<const Command> file_commands() { return kFileCommands; }

}  // namespace dovira
