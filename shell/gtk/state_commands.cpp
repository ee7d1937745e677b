// Work state, settings and backups: thin handlers over the logic in shell/logic/work_state. The main
// thread never waits on disk here: every file step runs on one state thread, in the order the calls
// came (a load after a save sees it), and a save's text is read and parsed on the channel's reader
// thread. Only a delta's claims change on the main thread, in the order of the window's calls.
#include <mutex>
#include <utility>

#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"
#include "shell/logic/command_args.h"
#include "shell/logic/json_text.h"
#include "shell/logic/notes_store.h"
#include "shell/logic/text.h"
#include "shell/logic/text_pieces.h"
#include "shell/logic/work_state.h"
#include "shell/logic/worker_pool.h"

namespace dovira {
namespace {

using nlohmann::json;

// Left running at exit: a save in progress finishes its write.
WorkerPool& state_thread() {
  static WorkerPool* thread = new WorkerPool(1, 1);
  return *thread;
}

void answer_text_or_null(const std::shared_ptr<Call>& call, const std::optional<std::string>& text) {
  call->answer_json(text ? json(*text) : json(nullptr));
}

void answer_done(const std::shared_ptr<Call>& call, const std::optional<std::string>& error) {
  if (error) call->reject(*error);
  else call->answer_null();
}

// Runs a handler's file work on the state thread, guarded like the dispatcher guards handlers.
void on_state_thread(const std::shared_ptr<Call>& call, std::function<void()> work) {
  state_thread().submit([call, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      call->reject("Perintah " + call->command() + " gagal: " + e.what());
    }
  });
}

// A work-state save as the reader thread leaves it: the text and, for a delta, its value.
struct PreparedSave {
  std::string data;
  std::optional<json> delta;
};

// Texts in pieces, per window; only the channel's reader thread uses it.
TextPieces& save_pieces() {
  static TextPieces* pieces = new TextPieces();
  return *pieces;
}

// The text comes as the raw body (the page's way, which spares it quoting megabytes of JSON once
// more), a large one in numbered pieces ("x-save-part: I/N"), or as {"data": text}. Either way it
// must parse, which also checks its UTF-8. A piece before the last is answered at once.
void prepare_state_save(Call& call) {
  auto save = std::make_shared<PreparedSave>();
  if (call.raw) {
    auto part = call.headers.find("x-save-part");
    if (part == call.headers.end()) {
      save_pieces().drop(call.label());
      save->data = std::move(call.body);
    } else {
      auto got = save_pieces().add(call.label(), part->second, std::move(call.body));
      if (got.step == TextPieces::Step::kBad) return call.reject(kInvalidData);
      if (got.step == TextPieces::Step::kMore) return call.answer_null();
      save->data = std::move(got.text);
    }
  } else {
    ArgReader args(call.command(), call.args, call.raw);
    if (!args.text("data")) return call.reject(args.error());
    save->data = std::move(call.args["data"].get_ref<std::string&>());
  }
  auto value = parse_json_text(save->data);
  if (!value) return call.reject(kInvalidData);
  if (is_state_delta(*value)) save->delta = std::move(*value);
  call.prepared = std::move(save);
}

// The copy of a damaged state.json made this run and not yet reported to a page.
std::mutex rescued_lock;
std::optional<std::string> rescued_state;

void state_load(Shell& shell, const std::shared_ptr<Call>& call) {
  // {"raw": true} asks for the text as raw bytes: the page then reads it in a worker instead of
  // decoding and parsing megabytes of quoted JSON twice on its main thread.
  bool raw = false;
  if (!call->raw && call->args.is_object()) {
    auto it = call->args.find("raw");
    raw = it != call->args.end() && it->is_boolean() && it->get<bool>();
  }
  on_state_thread(call, [&shell, call, raw] {
    // Kept before the page, finding nothing it can use, starts saving over it.
    if (auto copy = rescue_damaged_state(shell.ctx().data_dir)) {
      std::lock_guard lock(rescued_lock);
      rescued_state = utf8_lossy(copy->native());
    }
    auto text = dovira::state_load(shell.ctx().data_dir);
    if (raw && text) return call->answer_bytes(std::move(*text));
    answer_text_or_null(call, text);
  });
}

// The copies of damaged stored files (work state, notes) made this run, so the page can say where
// they are: {"state": path or null, "notes": path or null}; each is answered once.
void rescue_copies(Shell& shell, const std::shared_ptr<Call>& call) {
  json answer = {{"state", nullptr}, {"notes", nullptr}};
  {
    std::lock_guard lock(rescued_lock);
    if (rescued_state) answer["state"] = std::exchange(rescued_state, std::nullopt).value();
  }
  {
    NotesCtx& n = shell.notes();
    std::lock_guard lock(n.lock);
    if (n.rescued) answer["notes"] = utf8_lossy(std::exchange(n.rescued, std::nullopt)->native());
  }
  call->answer_json(answer);
}

void state_save(Shell& shell, const std::shared_ptr<Call>& call) {
  auto save = std::static_pointer_cast<PreparedSave>(call->prepared);
  call->prepared.reset();
  if (!save) return call->reject(kInvalidData);
  std::vector<std::string> claimed;
  Ctx& ctx = shell.ctx();
  if (save->delta && shell.find_window(call->label())) {
    claimed = state_save_claims(ctx, call->label(), *save->delta);
  } else if (save->delta) {
    // The window closed while its last save was on the way: it claims nothing any more.
    std::lock_guard lock(ctx.windows_lock);
    claimed = claimed_ids(ctx.windows.claims);
  }
  on_state_thread(call, [&shell, call, save, claimed = std::move(claimed)] {
    answer_done(call, state_save_write(shell.ctx(), save->delta ? &*save->delta : nullptr, save->data, claimed));
  });
}

void state_backup(Shell& shell, const std::shared_ptr<Call>& call) {
  on_state_thread(call, [&shell, call] {
    ArgReader args(call->command(), call->args, call->raw);
    auto data = args.text("data");
    auto tag = args.text("tag");
    if (args.failed()) return call->reject(args.error());
    answer_done(call, dovira::state_backup(shell.ctx().data_dir, *data, *tag));
  });
}

void settings_load(Shell& shell, const std::shared_ptr<Call>& call) {
  on_state_thread(call, [&shell, call] { answer_text_or_null(call, dovira::settings_load(shell.ctx().data_dir)); });
}

void settings_save(Shell& shell, const std::shared_ptr<Call>& call) {
  on_state_thread(call, [&shell, call] {
    ArgReader args(call->command(), call->args, call->raw);
    auto data = args.text("data");
    if (!data) return call->reject(args.error());
    answer_done(call, dovira::settings_save(shell.ctx().data_dir, *data));
  });
}

const Command kStateCommands[] = {
    {"state_load", state_load},
    {"state_save", state_save, false, prepare_state_save},
    {"state_backup", state_backup},
    {"settings_load", settings_load},
    {"settings_save", settings_save},
    {"rescue_copies", rescue_copies},
};

}  // namespace

std::span<const Command> state_commands() { return kStateCommands; }

}  // namespace dovira
