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
# A file mostly waits on its browser or shell (on the whole a page file uses about a quarter of a
# processor, an end-to-end file a sixth), so four files run per processor: at one or two per processor
# the processors of a two-processor run stood idle two thirds of the time. Eight at a time keep even
# eight processors busy (a clean run there used about a third of them at eight files), and no more
# browsers than that share the memory. The end-to-end files share the displays of the pool file the
# build wrote (one file per display at a time). DOVIRA_TEST_JOBS sets the number instead.
jobs=${DOVIRA_TEST_JOBS:-$(( $(nproc) * 4 ))}
if [ "$jobs" -gt 8 ] && [ -z "${DOVIRA_TEST_JOBS:-}" ]; then jobs=8; fi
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
