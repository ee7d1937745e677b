#include "shell/gtk/channel.h"

#include <libsoup/soup.h>

#include "shell/gtk/shell.h"
#include "shell/gtk/webview.h"
#include "shell/logic/app_config.h"
#include "shell/logic/command_args.h"
#include "shell/logic/json_text.h"
#include "shell/logic/worker_pool.h"

namespace dovira {

namespace {
struct MainTask {
  std::function<void()> fn;
};
gboolean run_main_task(gpointer p) {
  std::unique_ptr<MainTask> task(static_cast<MainTask*>(p));
  task->fn();
  return G_SOURCE_REMOVE;
}
}  // namespace

void run_on_main(std::function<void()> fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_main_task,
                             new MainTask{std::move(fn)}, nullptr);
}

Call::Call(WebKitURISchemeRequest* request, std::string command, std::string label)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), command_(std::move(command)),
      label_(std::move(label)) {}

Call::~Call() {
  if (!done_.load()) {
    // A handler that forgot to answer still finishes the request.
    finish(500, nlohmann::json("Perintah " + command_ + " tidak menjawab").dump(), "application/json");
  }
  WebKitURISchemeRequest* req = request_;
  run_on_main([req] { g_object_unref(req); });
}

void Call::answer_json(const nlohmann::json& value) {
  if (done_.exchange(true)) return;
  finish(200, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void Call::answer_bytes(std::string bytes) {
  if (done_.exchange(true)) return;
  finish(200, std::move(bytes), "application/octet-stream");
}

void Call::reject(const std::string& message) {
  if (done_.exchange(true)) return;
  finish(400, nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
         "application/json");
}

void Call::finish(int status, std::string body, const char* mime) {
  WebKitURISchemeRequest* req = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
  std::string type = mime;
  run_on_main([req, status, body = std::move(body), type]() mutable {
    auto* owned = new std::string(std::move(body));  // a large answer is not copied on the main thread
    g_autoptr(GBytes) data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                        [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Error");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // Set here too: headers given to the response replace the type set on it, and the page tells
    // raw bytes from JSON by this header.
    soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(req, response);
    g_object_unref(req);
  });
}

namespace {

void refuse(WebKitURISchemeRequest* request, const char* why) {
  Call call(request, "", "");
  call.reject(why);
}

// Reads the whole body (off the main thread) and drops the stream.
std::string read_body(GInputStream* in, size_t expected) {
  std::string body;
  if (!in) return body;
  // The declared length only sizes the first allocation; the stream decides the end.
  body.reserve(std::min<size_t>(expected, size_t(1) << 28));
  std::string chunk(size_t(1) << 20, '\0');
  for (;;) {
    gssize n = g_input_stream_read(in, chunk.data(), chunk.size(), nullptr, nullptr);
    if (n <= 0) break;
    body.append(chunk.data(), static_cast<size_t>(n));
  }
  g_object_unref(in);
  return body;
}

// The call's arguments from its body: raw bytes, or JSON (a byte array as JSON is kept: the save
// commands accept it). False when the call was answered (the body is not JSON).
bool take_body(Call& call, std::string body) {
  auto type = call.headers.find("content-type");
  if (type != call.headers.end() && type->second.rfind("application/octet-stream", 0) == 0) {
    call.raw = true;
    call.body = std::move(body);
    return true;
  }
  if (body.empty()) return true;
  auto args = parse_json_text(body);
  if (!args) {
    call.reject("invalid args for command `" + call.command() + "`: the arguments are not JSON");
    return false;
  }
  call.args = std::move(*args);
  return true;
}

// One thread, so calls keep their order on the way to the dispatcher. Left running at exit.
WorkerPool& body_reader() {
  static WorkerPool* reader = new WorkerPool(1, 1);
  return *reader;
}

}  // namespace

void handle_ipc(Shell& shell, WebKitURISchemeRequest* request, const std::string& encoded_command) {
  gint64 started = g_get_monotonic_time();
  // Only the top frame of the shell's own pages holds the key; anything else is refused.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* key = headers ? soup_message_headers_get_one(headers, "x-dovira-key") : nullptr;
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ShellWindow* win = view ? shell.find_window(view) : nullptr;
  if (!sender_allowed(method ? method : "", key, shell.bridge_key(), origin, kOrigin, win != nullptr)) {
    refuse(request, "Ditolak: panggilan bukan dari halaman Dovira");
    return;
  }
  g_autofree char* command = g_uri_unescape_string(encoded_command.c_str(), nullptr);
  auto call = std::make_shared<Call>(request, command ? command : "", win->label);
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        g_autofree char* lower = g_ascii_strdown(name, -1);
        static_cast<Call*>(data)->headers[lower] = value;
      },
      call.get());
  size_t expected = 0;
  if (auto length = call->headers.find("content-length"); length != call->headers.end())
    expected = std::strtoull(length->second.c_str(), nullptr, 10);
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  call->main_us += g_get_monotonic_time() - started;
  body_reader().submit([&shell, call, in, expected] {
    if (!take_body(*call, read_body(in, expected))) return;
    prepare_call(*call);
    if (call->answered()) return;
    run_on_main([&shell, call] {
      gint64 at = g_get_monotonic_time();
      if (!invoke_dispatch(shell, call)) call->reject("Command " + call->command() + " not found");
      call->main_us += g_get_monotonic_time() - at;
      // The main-thread cost of each work-state save, for the auto-save benchmark.
      static const bool trace_save = g_getenv("DOVIRA_TRACE_SAVE") != nullptr;
      if (trace_save && call->command() == "state_save")
        g_printerr("dovira-save-block %.3f\n", static_cast<double>(call->main_us) / 1000.0);
    });
  });
}

}  // namespace dovira
