#include <array>
#include <string>
#include <vector>

#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"
#include "shell/logic/worker_pool.h"

namespace dovira {
namespace {

// Commands whose parts have not landed yet answer with a clear rejection.
void not_yet(Shell&, const std::shared_ptr<Call>& call) {
  call->reject("Perintah " + call->command() + " belum tersedia");
}

constexpr std::array<std::string_view, 36> kAllCommands = {
    "app_info",      "claim",        "claim_owner",   "focus_window",    "autostart_get",  "autostart_set",
    "new_window",    "state_load",   "state_save",    "state_backup",    "settings_load",  "settings_save",
    "save_file",     "save_to",      "pick_open_file", "take_open_files", "read_open_file", "bind_path",
    "notes_load",    "note_put",     "note_del",      "notes_cfg",       "alarms_pending", "alarm_stop",
    "keep_running",  "quit_cancel",  "sticky_open",   "sticky_close",    "note_show",      "bundle_boot",
    "bundle_ok",     "bundle_failed", "bundle_rollback", "update_check",  "update_download", "shell_update_install"};

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = [] {
    std::vector<Command> t;
    for (auto family : {window_op_commands(), app_commands(), state_commands(), file_commands(), notes_commands(),
                        sticky_commands(), bundle_commands(), update_commands()})
      for (const auto& c : family) t.push_back(c);
    for (auto name : kAllCommands) {
      bool present = false;
      for (const auto& c : t) present = present || c.name == name;
      if (!present) t.push_back({name, not_yet, false});
    }
    return t;
  }();
  return table;
}

// Nothing a page sends may end the process: a handler that throws (a value of an unexpected type
// reaching a JSON accessor, memory running out) answers the call instead.
void run_guarded(Handler handler, Shell& shell, const std::shared_ptr<Call>& call) {
  try {
    handler(shell, call);
  } catch (const nlohmann::json::exception& e) {
    call->reject("invalid args for command `" + call->command() + "`: " + e.what());
  } catch (const std::exception& e) {
    call->reject("Perintah " + call->command() + " gagal: " + e.what());
  } catch (...) {
    call->reject("Perintah " + call->command() + " gagal");
  }
}

const Command* find_command(std::string_view name) {
  for (const auto& c : command_table())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

void prepare_call(Call& call) {
  const Command* c = find_command(call.command());
  if (!c || !c->prepare) return;
  try {
    c->prepare(call);
  } catch (const std::exception& e) {
    call.reject("Perintah " + call.command() + " gagal: " + e.what());
  }
}

bool invoke_dispatch(Shell& shell, const std::shared_ptr<Call>& call) {
  if (const Command* found = find_command(call->command())) {
    const Command& c = *found;
    if (!shell.has_ctx()) {
      // Cannot happen after a normal start-up: the context exists before the first window.
      call->reject("state not managed for command `" + call->command() + "`");
      return true;
    }
    if (!c.async) {
      run_guarded(c.handler, shell, call);
      return true;
    }
    // Left running at exit on purpose: a worker may still wait for a dialog then.
    static WorkerPool* pool = new WorkerPool();
    Handler handler = c.handler;
    pool->submit([&shell, handler, call] { run_guarded(handler, shell, call); });
    return true;
  }
  return false;
}

}  // namespace dovira
