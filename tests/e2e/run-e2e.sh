#!/usr/bin/env bash
# Runs one end-to-end test file (or all) against the real shell on a private display and bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/*.test.mjs)
# DOVIRA_E2E_DISPLAY fixes the display number; under CTest the display is the one it handed out from
# its pool (e.g. CTEST_RESOURCE_GROUP_0_DISPLAY=id:92,slots:1); otherwise the first free one is taken.
if [ -z "${DOVIRA_E2E_DISPLAY:-}" ] && [[ "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" =~ ^id:([0-9]+), ]]; then
  DOVIRA_E2E_DISPLAY=${BASH_REMATCH[1]}
fi
display=(-a)
if [ -n "${DOVIRA_E2E_DISPLAY:-}" ]; then
  display=(-n "$DOVIRA_E2E_DISPLAY")
  # xvfb-run ends its server without waiting for it, so the display's previous file may still hold the
  # display for a moment ("Xvfb failed to start"). Wait for its lock to go (a stale lock of a server
  # that died is cleared by the next server itself).
  lock=/tmp/.X${DOVIRA_E2E_DISPLAY}-lock
  for _ in $(seq 100); do
    [ -e "$lock" ] && kill -0 "$(tr -dc 0-9 < "$lock" 2>/dev/null || echo 0)" 2>/dev/null || break
    sleep 0.1
  done
fi
exec dbus-run-session -- xvfb-run "${display[@]}" -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 "${files[@]}"
