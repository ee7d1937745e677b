// The tray icon and its menu: "Buka Dovira", "Catatan", "Catatan tempel baru" and Quit. The
// indicator library is loaded at run time (it is not on every desktop); without it, or without a
// status-notifier host on the bus, the program runs without a tray: a window hidden while reminders
// lie ahead comes back through a reminder's notification or a second launch.
#include <dlfcn.h>
#include <glib/gstdio.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <set>

#include "shell/gtk/channel.h"
#include "shell/gtk/notes.h"
#include "shell/gtk/shell.h"
#include "shell/logic/json_text.h"
#include "shell/logic/notes_store.h"
#include "shell/logic/sticky_place.h"

namespace dovira {
namespace {

using nlohmann::json;

// The indicator library's entry points (libayatana-appindicator3, or the older libappindicator3).
struct Indicator {
  using New = GObject* (*)(const char*, const char*, int);
  using SetInt = void (*)(GObject*, int);
  using SetMenu = void (*)(GObject*, GtkMenu*);
  using SetIcon = void (*)(GObject*, const char*, const char*);
  using SetText = void (*)(GObject*, const char*);
  using SetWidget = void (*)(GObject*, GtkWidget*);
  New create = nullptr;
  SetInt set_status = nullptr;
  SetMenu set_menu = nullptr;
  SetIcon set_icon = nullptr;
  SetText set_title = nullptr;
  SetWidget set_secondary = nullptr;
};
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;
constexpr const char* kLibraries[] = {"libayatana-appindicator3.so.1", "libappindicator3.so.1"};
constexpr std::array<const char*, 4> kItemIds = {"open", "notes", "sticky", "quit"};

// The menu items in the order open, notes, sticky, quit, for relabelling; a lock of their own.
std::mutex tray_items_lock;
std::vector<GtkWidget*> tray_items;

std::optional<Indicator> load_indicator(std::string* error) {
  void* lib = nullptr;
  std::string reasons;
  for (const char* name : kLibraries) {
    lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (lib) break;
    const char* why = dlerror();
    reasons += (reasons.empty() ? "" : "; ") + std::string(why ? why : name);
  }
  if (!lib) {
    *error = reasons;
    return std::nullopt;
  }
  Indicator ind;
  auto sym = [&](const char* name) { return dlsym(lib, name); };
  ind.create = reinterpret_cast<Indicator::New>(sym("app_indicator_new"));
  ind.set_status = reinterpret_cast<Indicator::SetInt>(sym("app_indicator_set_status"));
  ind.set_menu = reinterpret_cast<Indicator::SetMenu>(sym("app_indicator_set_menu"));
  ind.set_icon = reinterpret_cast<Indicator::SetIcon>(sym("app_indicator_set_icon_full"));
  ind.set_title = reinterpret_cast<Indicator::SetText>(sym("app_indicator_set_title"));
  ind.set_secondary = reinterpret_cast<Indicator::SetWidget>(sym("app_indicator_set_secondary_activate_target"));
  if (!ind.create || !ind.set_status || !ind.set_menu || !ind.set_icon) {
    *error = "pustaka indikator tidak lengkap";
    return std::nullopt;
  }
  return ind;
}

// The library takes an icon name or a file, not pixels: the window icon is written as a PNG file.
std::string write_icon_file(const AppContext& context) {
  if (context.icon_rgba.size() != 32 * 32 * 4) return {};
  g_autoptr(GBytes) bytes = g_bytes_new(context.icon_rgba.data(), context.icon_rgba.size());
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  if (!pixbuf) return {};
  std::filesystem::path dir = std::filesystem::path(g_get_user_runtime_dir()) / "dovira";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return {};
  std::string path = (dir / "dovira-tray.png").string();
  g_autoptr(GError) err = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), "png", &err, nullptr)) return {};
  return path;
}

struct ItemData {
  Shell* shell;
  std::string id;
};

void new_sticky_from_tray(Shell& shell) {
  int64_t id_ms = now_ms();
  json note = sticky_note_from_tray(id_ms, now_ms());
  std::string id = note_id(note);
  NotesCtx& n = shell.notes();
  {
    std::lock_guard lock(n.lock);
    if (upsert_note(n, note)) return;  // refused (the store is full): nothing shows
    if (save_change(n)) return;        // kept in memory and dirty: written with the next save
  }
  open_sticky_window(shell, id);
}

void quit_from_tray(Shell& shell) {
  shell.quitting.store(true);
  {
    NotesCtx& n = shell.notes();
    std::lock_guard lock(n.lock);
    save_notes(n);
  }
  std::vector<std::string> docs;
  for (ShellWindow* w : shell.doc_windows()) docs.push_back(w->label);
  if (docs.empty()) return shell.finish_quit();
  // Through each page (it may keep unsaved work and refuse); a window never shown (a start in the
  // tray) gets no close request from the window system, so the request goes to its page directly.
  for (const auto& label : docs) shell.close_through_page(label);
}

void on_tray_menu_event(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  Shell& shell = *item->shell;
  if (item->id == "open") {
    if (ShellWindow* w = shell.front_doc_window()) Shell::reveal_window(w->window);
  } else if (item->id == "notes") {
    if (ShellWindow* w = shell.front_doc_window()) {
      Shell::reveal_window(w->window);
      shell.emit_event("open-notes", compact_json(json{{"to", w->label}}));
    }
  } else if (item->id == "sticky") {
    new_sticky_from_tray(shell);
  } else if (item->id == "quit") {
    quit_from_tray(shell);
  }
}

void on_connection_changed(GObject*, gboolean connected, gpointer data) {
  static_cast<Shell*>(data)->tray_connected.store(connected);
  if (g_getenv("DOVIRA_TRACE_TRAY"))
    g_printerr("dovira-tray %s %" G_GINT64_FORMAT "\n", connected ? "connected" : "disconnected", g_get_real_time());
}

// The status-notifier protocol offers a tooltip (the "ToolTip" property) and a left click (the
// "Activate" method), but the indicator library serves neither: it answers the first with an error
// and ignores the second. A filter on the session connection answers both for the library's
// object, and adds the tooltip to the library's answer to GetAll, so a host that shows tooltips
// shows "Dovira" and a host that sends left clicks opens Dovira. It runs on the bus's own thread.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kPropsInterface = "org.freedesktop.DBus.Properties";
std::string tray_item_path;  // set once before the filter is added
std::mutex get_all_lock;
std::set<std::pair<std::string, uint32_t>> get_all_calls;  // (sender, serial) waiting for the answer

// (icon name, icon pixmaps, title, description): the title alone.
GVariant* tooltip_value() {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  return g_variant_new("(sa(iiay)ss)", "", &pixmaps, kProductName, "");
}

void reply(GDBusConnection* bus, GDBusMessage* call, GVariant* body) {
  g_autoptr(GDBusMessage) answer = g_dbus_message_new_method_reply(call);
  if (body) g_dbus_message_set_body(answer, body);
  g_dbus_connection_send_message(bus, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
}

GDBusMessage* incoming_tray_call(GDBusConnection* bus, GDBusMessage* message, Shell* shell) {
  const char* iface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  GVariant* body = g_dbus_message_get_body(message);
  if (g_strcmp0(iface, kItemInterface) == 0 && g_strcmp0(member, "Activate") == 0) {
    reply(bus, message, nullptr);
    run_on_main([shell] {
      if (ShellWindow* w = shell->front_doc_window()) Shell::reveal_window(w->window);
    });
    g_object_unref(message);
    return nullptr;
  }
  if (g_strcmp0(iface, kPropsInterface) != 0 || !body) return message;
  if (g_strcmp0(member, "Get") == 0 && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
    const char *on = nullptr, *name = nullptr;
    g_variant_get(body, "(&s&s)", &on, &name);
    if (g_strcmp0(on, kItemInterface) != 0 || g_strcmp0(name, "ToolTip") != 0) return message;
    reply(bus, message, g_variant_new("(v)", tooltip_value()));
    g_object_unref(message);
    return nullptr;
  }
  if (g_strcmp0(member, "GetAll") == 0 && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
    const char* on = nullptr;
    g_variant_get(body, "(&s)", &on);
    if (g_strcmp0(on, kItemInterface) == 0 && g_dbus_message_get_sender(message)) {
      std::lock_guard lock(get_all_lock);
      if (get_all_calls.size() < 64) get_all_calls.emplace(g_dbus_message_get_sender(message), g_dbus_message_get_serial(message));
    }
  }
  return message;
}

GDBusMessage* outgoing_get_all_answer(GDBusMessage* message) {
  const char* to = g_dbus_message_get_destination(message);
  if (!to) return message;
  {
    std::lock_guard lock(get_all_lock);
    if (get_all_calls.erase({to, g_dbus_message_get_reply_serial(message)}) == 0) return message;
  }
  GVariant* body = g_dbus_message_get_body(message);
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) return message;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_autoptr(GVariant) dict = g_variant_get_child_value(body, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const char* key;
  GVariant* value;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    if (g_strcmp0(key, "ToolTip") != 0) g_variant_builder_add(&props, "{sv}", key, value);
    g_variant_unref(value);
  }
  g_variant_builder_add(&props, "{sv}", "ToolTip", tooltip_value());
  GDBusMessage* copy = g_dbus_message_copy(message, nullptr);
  if (!copy) return message;
  g_dbus_message_set_body(copy, g_variant_new("(a{sv})", &props));
  g_object_unref(message);
  return copy;
}

GDBusMessage* tray_filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer data) {
  GDBusMessageType type = g_dbus_message_get_message_type(message);
  if (incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_CALL && g_strcmp0(g_dbus_message_get_path(message), tray_item_path.c_str()) == 0)
    return incoming_tray_call(bus, message, static_cast<Shell*>(data));
  if (!incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN) return outgoing_get_all_answer(message);
  return message;
}

void serve_tooltip_and_left_click(Shell* shell) {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  tray_item_path = "/org/ayatana/NotificationItem/dovira";
  g_dbus_connection_add_filter(bus, tray_filter, shell, nullptr);
}

}  // namespace

void relabel_tray_menu(Shell&, const std::string& lang) {
  std::vector<GtkWidget*> items;
  {
    std::lock_guard lock(tray_items_lock);
    items = tray_items;
  }
  auto texts = tray_menu_texts(lang);
  run_on_main([items, texts] {
    for (size_t i = 0; i < items.size() && i < texts.size(); ++i)
      gtk_menu_item_set_label(GTK_MENU_ITEM(items[i]), texts[i].c_str());
  });
}

void Shell::build_tray() {
  std::string lang;
  {
    std::lock_guard lock(notes_->lock);
    lang = note_lang(notes_->cfg);
  }
  auto texts = tray_menu_texts("id");
  GtkWidget* menu = gtk_menu_new();
  std::vector<GtkWidget*> items;
  for (size_t i = 0; i < kItemIds.size(); ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(texts[i].c_str());
    g_signal_connect_data(item, "activate", G_CALLBACK(on_tray_menu_event), new ItemData{this, kItemIds[i]},
                          [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
    if (i == 3) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    items.push_back(item);
  }
  gtk_widget_show_all(menu);
  g_object_ref_sink(menu);  // kept for the whole run
  {
    std::lock_guard lock(tray_items_lock);
    tray_items = items;
  }
  relabel_tray_menu(*this, lang);
  std::string error;
  auto indicator = load_indicator(&error);
  if (!indicator) {
    g_printerr("tray: %s\n", error.c_str());
    return;
  }
  std::string icon = write_icon_file(context_);
  GObject* tray = indicator->create("dovira", icon.empty() ? "dovira" : icon.c_str(), kCategoryApplicationStatus);
  if (!tray) {
    g_printerr("tray: %s\n", "ikon tray tidak dapat dibuat");
    return;
  }
  g_signal_connect(tray, "connection-changed", G_CALLBACK(on_connection_changed), this);
  if (!icon.empty()) indicator->set_icon(tray, icon.c_str(), kProductName);
  if (indicator->set_title) indicator->set_title(tray, kProductName);
  indicator->set_menu(tray, GTK_MENU(menu));
  // A middle click opens the program too.
  if (indicator->set_secondary) indicator->set_secondary(tray, items[0]);
  serve_tooltip_and_left_click(this);
  indicator->set_status(tray, kStatusActive);
  if (g_getenv("DOVIRA_TRACE_TRAY")) g_printerr("dovira-tray built %" G_GINT64_FORMAT "\n", g_get_real_time());
}

}  // namespace dovira
