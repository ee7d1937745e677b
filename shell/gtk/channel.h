// The command channel: the page's calls arrive as POST requests on dovira://localhost/__ipc/NAME
// (see bridge.js for the page's side) and are answered exactly once.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace dovira {

class Shell;

class Call {
 public:
  Call(WebKitURISchemeRequest* request, std::string command, std::string label);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  const std::string& command() const { return command_; }
  const std::string& label() const { return label_; }  // the calling window

  bool raw = false;                            // the body is raw bytes, not JSON arguments
  std::string body;                            // raw bytes (raw == true)
  nlohmann::json args = nlohmann::json::object();  // JSON arguments (raw == false)
  std::map<std::string, std::string> headers;  // lower-case names
  // What a command family's reader-thread step made of the arguments (commands.h, Command::prepare).
  std::shared_ptr<void> prepared;
  // Main-thread time this call has cost so far, in microseconds.
  gint64 main_us = 0;

  // Each answers once; later answers are ignored. Safe from any thread.
  void answer_json(const nlohmann::json& value);
  void answer_null() { answer_json(nullptr); }
  void answer_bytes(std::string bytes);
  void reject(const std::string& message);
  bool answered() const { return done_.load(); }

 private:
  void finish(int status, std::string body, const char* mime);
  WebKitURISchemeRequest* request_;
  std::string command_, label_;
  std::atomic<bool> done_{false};
};

// Checks the sender and hands the call on; every request is finished. The body is read, parsed and
// prepared on the channel's reader thread (one thread, so calls reach the dispatcher in the order
// they came), and the dispatcher then runs on the main thread.
void handle_ipc(Shell& shell, WebKitURISchemeRequest* request, const std::string& encoded_command);

// The dispatcher: answers the call through it; false when the command name is unknown.
bool invoke_dispatch(Shell& shell, const std::shared_ptr<Call>& call);
// Runs the command's reader-thread step, when it has one (on the channel's reader thread).
void prepare_call(Call& call);

// Runs fn on the main thread (at once when already there).
void run_on_main(std::function<void()> fn);

}  // namespace dovira
