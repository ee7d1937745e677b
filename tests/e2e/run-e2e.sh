#!/usr/bin/env bash
# Runs one end-to-end test file (or all) against the real shell on a private display and bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/*.test.mjs)
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 "${files[@]}"
