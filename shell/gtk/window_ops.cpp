// The bridge's built-in window and opener operations, limited to the page permission set.
#include <string>

#include "shell/gtk/commands.h"
#include "shell/gtk/shell.h"
#include "shell/gtk/webview.h"
#include "shell/logic/app_config.h"
#include "shell/logic/command_args.h"

namespace dovira {
namespace {

// Every window op passes through here: first the page permission set is checked for the calling
// label and command, then the window is looked up by that same label, so a page only acts on its
// own window. On either failure the call is already rejected and null is returned, so callers
// simply do nothing more.
ShellWindow* caller_window(Shell& shell, const std::shared_ptr<Call>& call) {
  if (!page_may_call(call->label(), call->command())) {
    call->reject("Operasi " + call->command() + " tidak diizinkan");
    return nullptr;
  }
  ShellWindow* w = shell.find_window(call->label());
  if (!w) call->reject("Jendela " + call->label() + " tidak ada");
  return w;
}

ArgReader args_of(const std::shared_ptr<Call>& call) { return ArgReader(call->command(), call->args, call->raw); }

void set_title(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto title = args.text("title");
  // Arguments are read before permission is checked, so a call with a bad title gets the argument
  // error even from a page that may not use this op.
  if (!title) return call->reject(args.error());
  if (ShellWindow* w = caller_window(shell, call)) {
    // A title is C text: anything after a NUL would be cut silently, so the title ends there.
    gtk_window_set_title(w->window, title->c_str());
    call->answer_null();
  }
}

void show(Shell& shell, const std::shared_ptr<Call>& call) {
  if (ShellWindow* w = caller_window(shell, call)) {
    w->show_when_ready = false;
    gtk_widget_show(GTK_WIDGET(w->window));
    call->answer_null();
  }
}

void hide(Shell& shell, const std::shared_ptr<Call>& call) {
  if (ShellWindow* w = caller_window(shell, call)) {
    // The page hid its window before it was ever shown: it stays hidden.
    w->show_when_ready = false;
    gtk_widget_hide(GTK_WIDGET(w->window));
    call->answer_null();
  }
}

void destroy(Shell& shell, const std::shared_ptr<Call>& call) {
  if (ShellWindow* w = caller_window(shell, call)) {
    // The answer goes out first, while the calling page's window still exists; destroy_window
    // removes it right after.
    call->answer_null();
    shell.destroy_window(w->label);
  }
}

// Moving and resizing start from the pointer's current position with the primary button.
void begin_pointer_op(ShellWindow* w, bool resize) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0, y = 0;
  // With no pointer device the drag starts from 0,0; button 1 and the current time stand in for a
  // real press event.
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  // Resizing always takes the south-east corner, whatever the page's layout.
  if (resize)
    gtk_window_begin_resize_drag(w->window, GDK_WINDOW_EDGE_SOUTH_EAST, 1, x, y, GDK_CURRENT_TIME);
  else
    gtk_window_begin_move_drag(w->window, 1, x, y, GDK_CURRENT_TIME);
}

void start_dragging(Shell& shell, const std::shared_ptr<Call>& call) {
  if (ShellWindow* w = caller_window(shell, call)) {
    begin_pointer_op(w, false);
    call->answer_null();
  }
}

void start_resize_dragging(Shell& shell, const std::shared_ptr<Call>& call) {
  if (ShellWindow* w = caller_window(shell, call)) {
    begin_pointer_op(w, true);
    call->answer_null();
  }
}

void set_always_on_top(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto on = args.boolean("on");
  if (!on) return call->reject(args.error());
  if (ShellWindow* w = caller_window(shell, call)) {
    gtk_window_set_keep_above(w->window, *on);
    call->answer_null();
  }
}

void close_hook(Shell& shell, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto on = args.boolean("on");
  if (!on) return call->reject(args.error());
  if (ShellWindow* w = caller_window(shell, call)) {
    // The flag does not outlive the page: it is cleared whenever a new page commits in this view,
    // so each page must set it again.
    w->close_hook = *on;
    call->answer_null();
  }
}

void open_url(Shell&, const std::shared_ptr<Call>& call) {
  ArgReader args = args_of(call);
  auto url = args.text("url");
  if (!url) return call->reject(args.error());
  // An address holding a NUL is refused outright, because it is later handed on as C text and only
  // the part before the NUL would be opened. The permission check is given the address itself, and
  // open_url_externally checks it once more.
  if (url->find('\0') != std::string::npos || !page_may_call(call->label(), call->command(), *url)) {
    call->reject("Alamat tidak diizinkan: " + *url);
    return;
  }
  std::string error;
  if (open_url_externally(*url, &error))
    call->answer_null();
  else
    call->reject(error);
}

// Every entry except open_url resolves the window through caller_window. open_url needs no window,
// so it checks permission with the address instead.
const Command kWindowOps[] = {
    {"plugin:window|set_title", set_title},
    {"plugin:window|show", show},
    {"plugin:window|hide", hide},
    {"plugin:window|destroy", destroy},
    {"plugin:window|start_dragging", start_dragging},
    {"plugin:window|start_resize_dragging", start_resize_dragging},
    {"plugin:window|set_always_on_top", set_always_on_top},
    {"plugin:window|close_hook", close_hook},
    {"plugin:opener|open_url", open_url},
};

}  // namespace

std::span<const Command> window_op_commands() { return kWindowOps; }

}  // namespace dovira
