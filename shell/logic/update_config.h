// Where updates come from and who signs them. Fixed at build time; the test executable's start file
// (shell/test_seams.cpp, built only with the CMake option DOVIRA_TEST_SEAMS) may change it before
// start-up. Release builds carry no way to change it.
#pragma once

#include <optional>
#include <string>

namespace dovira {

struct UpdateConfig {
  std::string base_url;            // the update server, "https://.../update"
  std::string bundle_public_key;   // base64 of the Ed25519 key that signs content bundles
  std::string updater_public_key;  // the minisign public key that signs shell packages
  std::string extra_ca_pem;        // roots trusted besides the carried ones (tests only)
  std::optional<std::string> shell_version;  // the running shell's version as the updater sees it (tests only)
};

// The process-wide configuration; written only before start-up.
UpdateConfig& update_config();

}  // namespace dovira
