#include "shell/gtk/webview.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

#include "bridge_js.h"
#include "shell/gtk/channel.h"
#include "shell/gtk/print.h"
#include "shell/gtk/shell.h"
#include "shell/logic/app_config.h"
#include "shell/logic/labels.h"

namespace dovira {
namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void finish_with_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& mime) {
  auto* owned = new std::string(std::move(bytes));
  g_autoptr(GBytes) data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // Headers given to the response replace the type set on it: the type goes in them too.
  soup_message_headers_set_content_type(headers, mime.c_str(), nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, err);
    return;
  }
  std::string path = g_uri_get_path(uri);
  if (starts_with(path, "/__ipc/")) {
    handle_ipc(shell, request, path.substr(7));
    return;
  }
  if (path == "/sticky.html" && shell.has_ctx() && shell.ctx().bundles) {
    // A sticky-note window takes its page from the active bundle, like every window.
    ShellWindow* w = shell.find_window(webkit_uri_scheme_request_get_web_view(request));
    if (w && w->label.rfind(kStickyPrefix, 0) == 0)
      if (auto page = shell.ctx().bundles->sticky_page(w->label)) {
        finish_with_bytes(request, std::move(*page), "text/html; charset=utf-8");
        return;
      }
  }
  const AssetEntry* entry = shell.context().assets.resolve(path);
  auto bytes = shell.context().assets.load(path);
  if (!entry || !bytes) {
    g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, err);
    return;
  }
  std::string mime = asset_mime_type(entry->key);
  if (mime.rfind("text/", 0) == 0) mime += "; charset=utf-8";
  finish_with_bytes(request, std::move(*bytes), mime);
}

bool is_own_page(const std::string& uri) { return starts_with(uri, "dovira://localhost/") || uri == kOrigin; }

// Only the shell's own pages load in a window. A link elsewhere goes to the desktop's handler when
// it is a web, mail or telephone address and the user clicked it; nothing else happens otherwise.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(req) ? webkit_uri_request_get_uri(req) : "";
  bool user = webkit_navigation_action_is_user_gesture(action) ||
              webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  guint mods = webkit_navigation_action_get_modifiers(action);
  bool new_tab_click = (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  bool external = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || new_tab_click || !is_own_page(uri);
  bool inline_frame_content = starts_with(uri, "about:") || starts_with(uri, "data:") || starts_with(uri, "blob:");
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !new_tab_click &&
      (is_own_page(uri) || inline_frame_content)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (external && user && opener_allows(uri)) open_url_externally(uri, nullptr);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Frames may hold about:, data: and blob: content, but the window itself shows only the shell's own
// pages. The navigation policy cannot tell frames from the top level, and the view names a new
// page only once it commits: a top-level page of anything else is then left at once, back to the
// page before it (kept whole by the back-forward cache where it can be) or to the loader.
void on_load_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new page has no close handler until it sets one.
  std::string label;
  if (ShellWindow* w = static_cast<Shell*>(data)->find_window(view)) {
    w->close_hook = false;
    w->close_pending = false;
    label = w->label;
  }
  const char* uri = webkit_web_view_get_uri(view);
  std::string target = uri ? uri : "";
  if (is_own_page(target) || target == "about:blank") return;
  webkit_web_view_stop_loading(view);
  if (webkit_web_view_can_go_back(view))
    webkit_web_view_go_back(view);
  else
    webkit_web_view_load_uri(view, (std::string(kOrigin) + std::string(start_page(label))).c_str());
}

// With DOVIRA_TRACE_LOAD set, each finished page load is printed with the wall-clock time (for
// start-up measurements).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer label) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  gint64 now = g_get_real_time();
  g_printerr("dovira-load %s %s %" G_GINT64_FORMAT "\n", static_cast<const char*>(label),
             webkit_web_view_get_uri(view), now);
}

// Pages never get new web views.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

std::string bridge_script(const std::string& key, const std::string& label) {
  std::string js = kBridgeJs;
  auto put = [&](const char* marker, const std::string& value) {
    std::string quoted = nlohmann::json(value).dump();
    if (auto at = js.find(marker); at != std::string::npos) js.replace(at, std::strlen(marker), quoted);
  };
  put("@KEY@", key);
  put("@LABEL@", label);
  return js;
}

// Pages are drawn without the GPU compositor: with it each window kept a GL context and layer
// buffers of its own (bench/windows: about 139 MB of PSS per extra window instead of about 26 MB),
// and the office page uses nothing that compositing would speed up much (no video, no WebGL).
// DOVIRA_HARDWARE_ACCELERATION=always or on-demand brings it back, for comparison.
WebKitHardwareAccelerationPolicy hardware_acceleration() {
  const char* want = g_getenv("DOVIRA_HARDWARE_ACCELERATION");
  if (want && std::strcmp(want, "always") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (want && std::strcmp(want, "on-demand") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace

void register_page_scheme(Shell& shell) {
  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, kScheme, on_scheme_request, &shell, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
  if (shell.automation()) webkit_web_context_set_automation_allowed(web, TRUE);
}

WebKitWebView* create_web_view(Shell& shell, const std::string& label, bool automation, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"dovira://localhost/*", nullptr};
  std::string js = bridge_script(shell.bridge_key(), label);
  WebKitUserScript* script = webkit_user_script_new(js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      "hardware-acceleration-policy", hardware_acceleration(), nullptr);
  // Alarms ring without a click: with the engine's default policy an AudioContext started without
  // a user gesture stays suspended and the alarm is silent.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // A related view brings its own web context (the default one as well).
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                      "user-content-manager", content, "settings", settings,
                                                      "website-policies", policies,
                                                      "is-controlled-by-automation", automation, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                                      "user-content-manager", content, "settings", settings,
                                                      "website-policies", policies,
                                                      "is-controlled-by-automation", automation, nullptr));
  install_print_handler(content, view);
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(policies);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_committed), &shell);
  if (g_getenv("DOVIRA_TRACE_LOAD"))
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), g_strdup(label.c_str()),
                          [](gpointer p, GClosure*) { g_free(p); }, GConnectFlags(0));
  return view;
}

bool open_url_externally(const std::string& url, std::string* error) {
  if (!opener_allows(url)) {
    if (error) *error = "Alamat tidak diizinkan: " + url;
    return false;
  }
  g_autoptr(GError) err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    if (error) *error = err ? err->message : "gagal membuka alamat";
    return false;
  }
  return true;
}

}  // namespace dovira
