// The loader's and the page's commands on the bundle store: boot, confirm, fail and roll back.
// Each names its calling window, so the store can tell the window that booted a bundle on trial
// from every other window.
#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"

namespace dovira {
namespace {

BundleStore& store(Shell& shell) { return *shell.ctx().bundles; }

void bundle_boot(Shell& shell, const std::shared_ptr<Call>& call) {
  auto page = store(shell).boot(call->label());
  call->answer_json(page ? nlohmann::json(*page) : nlohmann::json(nullptr));
}

void bundle_ok(Shell& shell, const std::shared_ptr<Call>& call) {
  bool confirmed = store(shell).confirm(call->label());
  if (confirmed) shell.ctx().just_updated.store(true);
  call->answer_json(confirmed);
}

void bundle_failed(Shell& shell, const std::shared_ptr<Call>& call) {
  store(shell).failed(call->label());
  call->answer_null();
}

void bundle_rollback(Shell& shell, const std::shared_ptr<Call>& call) {
  if (auto error = store(shell).rollback()) return call->reject(*error);
  call->answer_null();
}

const Command kBundleCommands[] = {
    {"bundle_boot", bundle_boot},
    {"bundle_ok", bundle_ok},
    {"bundle_failed", bundle_failed},
    {"bundle_rollback", bundle_rollback},
};

}  // namespace

std::span<const Command> bundle_commands() { return kBundleCommands; }

}  // namespace dovira
