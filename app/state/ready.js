// Whether the page started: the readiness flag the loader's guard waits for, and the start-up
// steps that failed. Shared by the office page and the sticky-note page.

// Set by the last line of the joined script: a file that threw at its top level stopped the script
// there, and the names of the files after it were never made.
let PAGE_SCRIPT_DONE = false;

// Steps of the start-up that failed; the page reports ready only when none did, so the loader's
// guard can fall back from a broken page.
const INIT_FAILED = [];

// Each step is guarded so a failing part cannot keep the later ones from running.
function initStep(what, f) {
  try {
    return f();
  } catch (e) {
    console.error('start-up: ' + what, e);
    INIT_FAILED.push(what);
    return undefined;
  }
}

// The readiness flag of a start-up that went through; a failed one leaves it unset.
function initReady() {
  if (!PAGE_SCRIPT_DONE) INIT_FAILED.unshift('page script');
  if (INIT_FAILED.length) {
    console.error('start-up failed: ' + INIT_FAILED.join(', '));
    return false;
  }
  window.__DOVIRA_READY = true;
  window.__DOVIRA_READY_AT = performance.now();
  return true;
}
