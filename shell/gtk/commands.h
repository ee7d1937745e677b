// Command families: each family's source file exports a table of {name, handler}; the dispatcher only
// looks names up.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/channel.h"

namespace dovira {

class Shell;

using Handler = void (*)(Shell&, const std::shared_ptr<Call>&);
// Runs on the channel's reader thread before the call is dispatched: reads and checks arguments
// whose size would make the main thread wait (a whole work state), leaving the result in
// Call::prepared. It may answer the call; a call answered here is not dispatched.
using Prepare = void (*)(Call&);

struct Command {
  std::string_view name;
  Handler handler;
  bool async = false;  // runs on the worker pool instead of the main thread
  Prepare prepare = nullptr;
};

// Built-in window and opener operations of the bridge (checked against the page permission set).
std::span<const Command> window_op_commands();
// app_info, claims, focus, autostart, new_window.
std::span<const Command> app_commands();
// Work state, settings and backups.
std::span<const Command> state_commands();
// Saving and opening files.
std::span<const Command> file_commands();
// Notes, alarms and keeping running.
std::span<const Command> notes_commands();
// Sticky-note windows and showing a note in a document window.
std::span<const Command> sticky_commands();
// Booting, confirming, failing and rolling back content bundles.
std::span<const Command> bundle_commands();
// Update checks, bundle downloads and the shell's own update.
std::span<const Command> update_commands();

// From a worker: runs fn on the main thread and waits for its result. The main loop never waits
// for a worker, so this cannot deadlock; no lock may be held while waiting.
template <class T>
T run_on_main_wait(std::function<T()> fn) {
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  run_on_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  return result.get();
}

}  // namespace dovira
