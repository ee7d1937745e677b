/*
 * Holds the single process-wide update configuration, built once from build-time macros.
 */
#include "shell/logic/update_config.h"

namespace dovira {

UpdateConfig& update_config() {
  static UpdateConfig config{DOVIRA_UPDATE_BASE_URL, DOVIRA_BUNDLE_PUBKEY, DOVIRA_UPDATER_PUBKEY, "", std::nullopt};
  return config;
}

}  // namespace dovira
