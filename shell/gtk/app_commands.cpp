// Application information, work-item claims, focusing a window, login autostart and new windows.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"
#include "shell/logic/autostart.h"
#include "shell/logic/command_args.h"
#include "shell/logic/text.h"

namespace dovira {
namespace {

using nlohmann::json;

ArgReader args_of(const std::shared_ptr<Call>& call) { return ArgReader(call->command(), call->args, call->raw); }

void app_info(Shell& shell, const std::shared_ptr<Call>& call) {
  BundleStore& bundles = *shell.ctx().bundles;
  // shell_version is printed from the running SemVer, so any pre-release and build parts are
  // included.
  call->answer_json(json{{"can_rollback", bundles.can_rollback()},
                         {"content_version", bundles.content_version()},
                         {"features", {"multiwin", "notes", "opendoc", "rawsave"}},
                         {"just_updated", shell.ctx().just_updated.load()},
                         {"os", "linux"},
                         {"shell_version", shell.context().version.str()}});
}

void claim(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto ids = args.text_list("ids");
  if (!ids) return call->reject(args.error());
  Ctx& ctx = shell.ctx();
  {
    std::lock_guard lock(ctx.windows_lock);
    // The caller's earlier claims are replaced, not merged, under the calling window's label.
    ctx.windows.claims[call->label()] = std::move(*ids);
  }
  call->answer_null();
}

void claim_owner(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto id = args.text("id");
  if (!id) return call->reject(args.error());
  Ctx& ctx = shell.ctx();
  std::optional<std::string> owner;
  {
    std::lock_guard lock(ctx.windows_lock);
    // Only windows other than the caller are searched, so the caller is never reported as the
    // owner of its own claim.
    for (const auto& [label, ids] : ctx.windows.claims)
      if (label != call->label() && std::find(ids.begin(), ids.end(), *id) != ids.end()) {
        owner = label;
        break;
      }
  }
  call->answer_json(owner ? json(*owner) : json(nullptr));
}

void focus_window(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto label = args.text("label");
  if (!label) return call->reject(args.error());
  ShellWindow* w = shell.find_window(*label);
  // Answers true only when a window with that label exists, whether or not revealing it changes
  // anything.
  if (w) Shell::reveal_window(w->window);
  call->answer_json(w != nullptr);
}

std::string own_executable() {
  char buf[PATH_MAX];
  // readlink does not add a terminating zero, so the returned length builds the string; on failure
  // the bare name "dovira" is used instead.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("dovira");
}

void autostart_get(Shell&, const std::shared_ptr<Call>& call) {
  call->answer_json(autostart_enabled(g_get_user_config_dir()));
}

void autostart_set(Shell&, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto on = args.boolean("on");
  if (!on) return call->reject(args.error());
  // The autostart entry is written under the user config directory with this executable's path,
  // and any error text becomes the rejection.
  if (auto error = set_autostart(g_get_user_config_dir(), own_executable(), *on)) return call->reject(*error);
  call->answer_null();
}

// Runs on a worker; the window itself is made on the main thread.
void new_window(Shell& shell, const std::shared_ptr<Call>& call) {
  // Blocks this worker until the main thread has made the window; on failure the label member
  // carries the error message.
  auto result = run_on_main_wait<std::pair<bool, std::string>>([&shell] {
    bool ok = false;
    std::string label = shell.open_doc_window({}, &ok);
    return std::pair{ok, label};
  });
  if (!result.first) return call->reject(result.second);
  call->answer_null();
}

// The true third member marks new_window apart from the six other commands in this table.
const Command kAppCommands[] = {
    {"app_info", app_info},           {"claim", claim},
    {"claim_owner", claim_owner},     {"focus_window", focus_window},
    {"autostart_get", autostart_get}, {"autostart_set", autostart_set},
    {"new_window", new_window, true},
};

}  // namespace

std::span<const Command> app_commands() { return kAppCommands; }

}  // namespace dovira
