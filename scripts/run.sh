#!/usr/bin/env bash
# Installs what is missing, builds and starts Dovira. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/dovira "$@"
