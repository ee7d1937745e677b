// Slide editor in headless Chromium: mouse editing, snapping, text, slide list, undo, reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';
import * as sc from './slides-scenarios.mjs';

let srv, browser;
before(async () => { srv = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await srv?.close(); });

const run = (name, f) => test(name, async () => {
  const page = await openPage(browser, srv.url);
  try {
    await f(page);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

run('create a shape, move it, snap to the slide centre', sc.createAndMove);
run('resize with handles and rotate with snapping', sc.resizeAndRotate);
run('line end points, Shift straightens', sc.lineEnds);
run('text and table cells edited in place', sc.textEditing);
run('thumbnails reorder by drag and drop', sc.reorderByDrag);
run('undo and redo', sc.undoRedo);
run('layouts, themes, deleting and hiding slides', sc.slideCommands);
run('copied element pastes in a cascade', sc.clipboardCascade);
run('reload keeps the deck exactly', sc.reloadKeepsDeck);
run('undo snapshots do not copy picture data', sc.snapshotsSkipPictures);
run('slide keys: nudge, size, duplicate, delete, edit, table Tab', sc.keyboard);
run('dialogs, alignment, animations, transitions, footer, painter', sc.dialogsAndFormat);
run('pasting a picture', sc.pastePicture);
run('inline formatting of selected text', sc.inlineFormatting);
run('an edit redraws only its own thumbnail', sc.thumbnailsRedrawOnlyChanged);
run('speaker notes follow the current slide', sc.speakerNotes);
run('the editor keeps within the load limits', sc.limits);
