/*
 * Performs one HTTPS GET with libcurl's easy interface, each call on its own handle, with TLS
 * checked only against the carried root bundle plus any extra PEM from the update config. http_get
 * configures the handle and points both callbacks at a Transfer on its stack: on_header records
 * whether a non-redirect response head has ended, and on_body appends to the buffer until the byte
 * cap would be passed. After the transfer, the libcurl result, that head flag and the proxy's
 * CONNECT code together decide between a too_big, connect or body failure, or a response whose
 * body is kept only for a 2xx status. global_init runs curl_global_init once per process before
 * the first handle is made.
 */
#include "shell/logic/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "mozilla_roots.h"
#include "shell/logic/update_config.h"

namespace dovira {
namespace {

// Per-transfer state read and written by both callbacks; it lives only for the duration of
// curl_easy_perform in http_get.
struct Transfer {
  uint64_t max_bytes = 0;
  long status = 0;
  // Decides between a body failure and a connect failure when the transfer fails.
  bool head_seen = false;
  bool too_big = false;
  std::string body;
  // Lets on_header ask libcurl for the status of the head that just ended.
  CURL* curl = nullptr;
};

// Called for each header line, including the status line and the blank line that ends each head;
// returning any count other than size * count would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // The status line of each response (redirects included) starts a new head.
  if (line.substr(0, 5) == "HTTP/") t->head_seen = false;
  // At the blank line the response code is that of the head just ended: after a 302 head head_seen
  // stays false, and after the following 200 head it becomes true.
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    t->status = code;
    // A redirect's head is not the response: a refused or endless redirect is a connection failure.
    t->head_seen = code > 0 && (code < 300 || code >= 400);
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // With max_bytes 100, 90 bytes held and a 20-byte chunk, 110 > 100 is refused; with max_bytes 0
  // any non-empty body is refused.
  if (t->body.size() + n > t->max_bytes) {
    t->too_big = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  return n;
}

// Concurrent first calls still run curl_global_init exactly once.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string trusted_roots_pem() {
  std::string pem = kMozillaRoots;
  const std::string& extra = update_config().extra_ca_pem;
  // The newline on each side keeps the extra PEM's first BEGIN line off the last END line of the
  // bundle.
  if (!extra.empty()) pem += "\n" + extra + "\n";
  return pem;
}

HttpResponse http_get(const HttpRequest& request) {
  HttpResponse out;
  if (request.url.substr(0, 8) != "https://") {
    out.failure = HttpResponse::Failure::not_https;
    return out;
  }
  global_init();
  // The handle is cleaned up on every return path.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    out.failure = HttpResponse::Failure::connect;
    out.detail = "curl_easy_init failed";
    return out;
  }
  CURL* c = curl.get();
  Transfer t;
  t.max_bytes = request.max_bytes;
  t.curl = c;
  std::string roots = trusted_roots_pem();
  // CURL_BLOB_COPY has libcurl keep its own copy of the bundle.
  curl_blob blob{roots.data(), roots.size(), CURL_BLOB_COPY};
  // Zeroed so that an empty first byte after the transfer means libcurl left no message.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals, which matters when calls run on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the carried roots: the system's store is not consulted.
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeout_s);
  // A transfer averaging under 1024 bytes per second for 15 seconds is aborted, whatever timeout_s
  // allows.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 15L);
  // Refuses a body whose announced length exceeds the cap before it arrives; on_body still catches
  // bodies with no announced length.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  // A proxy's answer to CONNECT is not the server's response: its head never reaches on_header.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // When libcurl reports 0, the code on_header last recorded is used.
  out.status = status ? status : t.status;
  long proxy_status = 0;
  // The proxy's answer to CONNECT; 0 when no tunnel was made.
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
  out.detail = error[0] ? error : curl_easy_strerror(rc);
  // Checked first because a write aborted by on_body also makes rc differ from CURLE_OK.
  if (rc == CURLE_FILESIZE_EXCEEDED || t.too_big) {
    out.failure = HttpResponse::Failure::too_big;
  } else if (rc != CURLE_OK) {
    // A proxy that refused the tunnel (or dropped it) never let the server answer: no connection.
    bool tunnel_refused = proxy_status != 0 && (proxy_status < 200 || proxy_status > 299);
    // A 200 head followed by a time-out mid-body gives body; a name or TLS error, or a chain of
    // redirect heads only, gives connect.
    out.failure = t.head_seen && !tunnel_refused ? HttpResponse::Failure::body : HttpResponse::Failure::connect;
    if (tunnel_refused) out.status = 0;
  } else if (out.success()) {
    out.body = std::move(t.body);
  }
  return out;
}

// Linear search of a fixed table: 404 gives "404 Not Found", 418 gives "418 <unknown status
// code>".
std::string status_text(long status) {
  static const std::pair<long, const char*> kReasons[] = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {301, "Moved Permanently"},
      {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {307, "Temporary Redirect"},
      {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {408, "Request Timeout"}, {410, "Gone"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  for (const auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + reason;
  return std::to_string(status) + " <unknown status code>";
}

}  // namespace dovira
