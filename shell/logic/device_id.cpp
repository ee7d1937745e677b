/*
 * Derives a device id from the first line of a machine-id file. Trailing spaces and CRs are
 * trimmed, then the line is hashed with libsodium's keyed BLAKE2b (crypto_generichash) into 16
 * bytes, which to_hex then renders. Returns "" when the file is unreadable or empty, or when
 * sodium_init fails.
 */
#include "shell/logic/device_id.h"

#include <sodium.h>

#include <fstream>
#include <string>

#include "shell/logic/text.h"

namespace dovira {

std::string compute_device_id(const std::filesystem::path& machine_id_file) {
  std::ifstream in(machine_id_file);
  std::string id;
  if (!in || !std::getline(in, id)) return "";
  while (!id.empty() && (id.back() == ' ' || id.back() == '\r')) id.pop_back();
  if (id.empty() || sodium_init() < 0) return "";
  static const char kKey[] = "id.dovira.app/device";
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(id.data()), id.size(),
                     reinterpret_cast<const unsigned char*>(kKey), sizeof kKey - 1);
  return to_hex(std::string_view(reinterpret_cast<const char*>(hash), sizeof hash));
}

}  // namespace dovira
