#!/usr/bin/env bash
# Configures and builds Dovira into build/ (the executable is build/dovira, the page build/app/).
# DOVIRA_JOBS sets the number of parallel compile jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVIRA_TEST_SEAMS=ON >/dev/null
cmake --build build -j"${DOVIRA_JOBS:-$(nproc)}"
