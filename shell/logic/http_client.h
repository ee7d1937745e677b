// The HTTP client of updates (libcurl): HTTPS only, redirects included and limited to 10; TLS
// trusts only the Mozilla roots carried in the executable (never the system's store); HTTP/1.1;
// 30 s to connect and 30 s for the whole exchange unless the request allows more (a shell package),
// and a low-speed limit besides; no transparent decoding; the body capped while it is received, not
// only by the length the server announces. Every call builds its own connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dovira {

struct HttpRequest {
  std::string url;
  std::string user_agent;
  uint64_t max_bytes = 0;  // refuse a body larger than this (announced or received)
  long timeout_s = 30;
  long connect_timeout_s = 30;
};

struct HttpResponse {
  enum class Failure {
    none,
    not_https,   // the address is not an https address
    connect,     // no response head: network, name, TLS, redirect refused or too many, time-out
    too_big,     // announced or received body above max_bytes
    body,        // failed or timed out while reading the body
  };
  Failure failure = Failure::none;
  long status = 0;
  std::string body;    // only for status 200..299
  std::string detail;  // libcurl's words, for logs and tests
  bool ok() const { return failure == Failure::none; }
  bool success() const { return ok() && status >= 200 && status <= 299; }
};

HttpResponse http_get(const HttpRequest& request);

// "404 Not Found": the status and its standard reason phrase ("<unknown status code>" without one).
std::string status_text(long status);

// The PEM roots the client trusts: the carried Mozilla roots and, in test builds, the test CA.
std::string trusted_roots_pem();

}  // namespace dovira
