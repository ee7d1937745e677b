#!/usr/bin/env bash
# Installs what is missing (test tools included), builds and runs every test: unit tests, page tests
# in Chromium and end-to-end tests of the real shell. Ends with one summary line of all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
# A file mostly waits on its browser or shell (a page file uses about a third of a processor), so
# one file runs per processor; on a small machine the end-to-end files would hold every processor
# while they mostly wait, so one page file more runs beside them. The end-to-end files share the
# displays of the pool file the build wrote (one file per display at a time).
jobs=$(nproc)
if [ "$jobs" -le 2 ]; then jobs=$((jobs + 1)); fi
ctest --test-dir build --output-on-failure -j"$jobs" --resource-spec-file "$PWD/build/e2e-displays.json" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# ctest lists skipped tests after its summary; end with the totals on one line.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  skipped=$(grep -cE '^\s+[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" || true)
  echo "$((total - failed - skipped)) passed, ${failed} failed, ${skipped} skipped"
fi
exit "$status"
