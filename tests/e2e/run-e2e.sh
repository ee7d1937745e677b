#!/usr/bin/env bash
# Runs one end-to-end test file (or all) against the real shell on a private display and bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/*.test.mjs)
# DOVIRA_E2E_DISPLAY fixes the display number (CTest gives each lane its own); otherwise the first
# free one is taken.
display=(-a)
[ -n "${DOVIRA_E2E_DISPLAY:-}" ] && display=(-n "$DOVIRA_E2E_DISPLAY")
exec dbus-run-session -- xvfb-run "${display[@]}" -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 "${files[@]}"
