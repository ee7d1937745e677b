// The start of the sticky-note page (sticky.html), which holds only what a sticky-note window
// shows: the sticky-note start-up is all there is to run. Any other window belongs to the office page.
queueMicrotask(() => {
  if (!STICKY_ID) {
    location.replace('index.html');
    return;
  }
  stickyInit().catch((e) => console.error('start-up failed', e));
});
