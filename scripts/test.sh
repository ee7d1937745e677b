#!/usr/bin/env bash
# Installs what is missing (test tools included), builds and runs every test: unit tests, page tests
# in Chromium and end-to-end tests of the real shell. Ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
