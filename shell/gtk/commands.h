// Command families: each family's source file exports a table of {name, handler}; the dispatcher only
// looks names up.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "shell/gtk/channel.h"

namespace dovira {

class Shell;

using Handler = void (*)(Shell&, const std::shared_ptr<Call>&);

struct Command {
  std::string_view name;
  Handler handler;
  bool async = false;  // runs on the worker pool instead of the main thread
};

// Built-in window and opener operations of the bridge (checked against the page permission set).
std::span<const Command> window_op_commands();

}  // namespace dovira
