// Key slide editor scenarios in WebKitGTK (MiniBrowser through WebKitWebDriver, on its own
// virtual display): the engine whose zoom and pointer geometry differ from Chromium's.
import { test, before, after } from 'node:test';
import { startServer } from './harness.mjs';
import { webkitAvailable, startDriver, openWebKitPage } from './slides-webdriver.mjs';
import * as sc from './slides-scenarios.mjs';

const skip = !webkitAvailable() && 'WebKitWebDriver, MiniBrowser or xvfb-run missing';
let srv, driver;
before(async () => { if (!skip) { srv = await startServer(); driver = await startDriver(); } });
after(async () => { driver?.stop(); await srv?.close(); });

const run = (name, f) => test(name, { skip, timeout: 120000 }, async () => {
  const page = await openWebKitPage(driver, srv.url + '/index.html');
  try { await f(page); } finally { await page.close(); }
});

run('WebKitGTK: create a shape, move it, snap to the slide centre', sc.createAndMove);
run('WebKitGTK: resize with handles and rotate with snapping', sc.resizeAndRotate);
run('WebKitGTK: line end points, Shift straightens', sc.lineEnds);
run('WebKitGTK: text and table cells edited in place', sc.textEditing);
run('WebKitGTK: thumbnails reorder by drag and drop', sc.reorderByDrag);
run('WebKitGTK: undo and redo', sc.undoRedo);
run('WebKitGTK: reload keeps the deck exactly', sc.reloadKeepsDeck);
run('WebKitGTK: layouts, themes, deleting and hiding slides', sc.slideCommands);
run('WebKitGTK: slide keys', sc.keyboard);
run('WebKitGTK: dialogs, alignment, animations, transitions, footer, painter', sc.dialogsAndFormat);
run('WebKitGTK: speaker notes follow the current slide', sc.speakerNotes);
