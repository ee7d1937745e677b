#!/usr/bin/env bash
# Runs one end-to-end test file (or all) against the real shell on a private display and bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/*.test.mjs)
# DOVIRA_E2E_DISPLAY fixes the display number (CTest gives each lane its own); otherwise the first
# free one is taken.
display=(-a)
if [ -n "${DOVIRA_E2E_DISPLAY:-}" ]; then
  display=(-n "$DOVIRA_E2E_DISPLAY")
  # xvfb-run ends its server without waiting for it, so the lane's previous file may still hold the
  # display for a moment ("Xvfb failed to start"). Wait for its lock to go (a stale lock of a server
  # that died is cleared by the next server itself).
  lock=/tmp/.X${DOVIRA_E2E_DISPLAY}-lock
  for _ in $(seq 100); do
    [ -e "$lock" ] && kill -0 "$(tr -dc 0-9 < "$lock" 2>/dev/null || echo 0)" 2>/dev/null || break
    sleep 0.1
  done
fi
exec dbus-run-session -- xvfb-run "${display[@]}" -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 "${files[@]}"
