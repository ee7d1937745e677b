// The start file of the test executable build/dovira-test (CMake option DOVIRA_TEST_SEAMS): the same
// shell, with its update server, signing keys, an extra trusted root and its own version taken from
// the environment, so tests can serve updates from a local HTTPS server. Release builds never
// contain this file.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shell/gtk/shell.h"
#include "shell/logic/update_config.h"

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  dovira::UpdateConfig& config = dovira::update_config();
  if (const char* v = env("DOVIRA_TEST_UPDATE_BASE_URL")) config.base_url = v;
  if (const char* v = env("DOVIRA_TEST_BUNDLE_PUBKEY")) config.bundle_public_key = v;
  if (const char* v = env("DOVIRA_TEST_UPDATER_PUBKEY")) config.updater_public_key = v;
  if (const char* v = env("DOVIRA_TEST_SHELL_VERSION")) config.shell_version = v;
  if (const char* v = env("DOVIRA_TEST_CA_FILE")) {
    std::ifstream in(v, std::ios::binary);
    config.extra_ca_pem.assign(std::istreambuf_iterator<char>(in), {});
  }
  dovira::run_shell(argc, argv);
}
