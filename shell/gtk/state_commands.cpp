// Work state, settings and backups: thin handlers over the logic in shell/logic/work_state.
#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"
#include "shell/logic/command_args.h"
#include "shell/logic/work_state.h"

namespace dovira {
namespace {

using nlohmann::json;

void answer_text_or_null(const std::shared_ptr<Call>& call, const std::optional<std::string>& text) {
  call->answer_json(text ? json(*text) : json(nullptr));
}

void answer_done(const std::shared_ptr<Call>& call, const std::optional<std::string>& error) {
  if (error) call->reject(*error);
  else call->answer_null();
}

void state_load(Shell& shell, const std::shared_ptr<Call>& call) {
  answer_text_or_null(call, dovira::state_load(shell.ctx().data_dir));
}

void state_save(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto data = args.text("data");
  if (!data) return call->reject(args.error());
  answer_done(call, dovira::state_save(shell.ctx(), call->label(), *data));
}

void state_backup(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto data = args.text("data");
  auto tag = args.text("tag");
  if (args.failed()) return call->reject(args.error());
  answer_done(call, dovira::state_backup(shell.ctx().data_dir, *data, *tag));
}

void settings_load(Shell& shell, const std::shared_ptr<Call>& call) {
  answer_text_or_null(call, dovira::settings_load(shell.ctx().data_dir));
}

void settings_save(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args(call->command(), call->args, call->raw);
  auto data = args.text("data");
  if (!data) return call->reject(args.error());
  answer_done(call, dovira::settings_save(shell.ctx().data_dir, *data));
}

const Command kStateCommands[] = {
    {"state_load", state_load},       {"state_save", state_save},       {"state_backup", state_backup},
    {"settings_load", settings_load}, {"settings_save", settings_save},
};

}  // namespace

std::span<const Command> state_commands() { return kStateCommands; }

}  // namespace dovira
