#pragma once

#include <filesystem>
#include <string>

namespace dovira {

// A stable identifier of this machine for the content rollout: a keyed hash of the system's machine
// id (so the raw id never leaves the machine), or "" when none can be read.
std::string compute_device_id(const std::filesystem::path& machine_id_file = "/etc/machine-id");

}  // namespace dovira
