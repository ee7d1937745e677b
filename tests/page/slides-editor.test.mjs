// Slide editor in headless Chromium: mouse editing, snapping, text, slide list, undo, reload.
import { chromiumScenarios } from './harness.mjs';
import * as sc from './slides-scenarios.mjs';

chromiumScenarios({
  'create a shape, move it, snap to the slide centre': sc.createAndMove,
  'resize with handles and rotate with snapping': sc.resizeAndRotate,
  'line end points, Shift straightens': sc.lineEnds,
  'text and table cells edited in place': sc.textEditing,
  'text typed past its box stays in sight': sc.textPastItsBox,
  'thumbnails reorder by drag and drop': sc.reorderByDrag,
  'undo and redo': sc.undoRedo,
  'layouts, themes, deleting and hiding slides': sc.slideCommands,
  'copied element pastes in a cascade': sc.clipboardCascade,
  'reload keeps the deck exactly': sc.reloadKeepsDeck,
  'undo snapshots do not copy picture data': sc.snapshotsSkipPictures,
  'slide keys: nudge, size, duplicate, delete, edit, table Tab': sc.keyboard,
  'dialogs, alignment, animations, transitions, footer, painter': sc.dialogsAndFormat,
  'pasting a picture': sc.pastePicture,
  'inline formatting of selected text': sc.inlineFormatting,
  'an edit redraws only its own thumbnail': sc.thumbnailsRedrawOnlyChanged,
  'thumbnails follow edits, undo, redo, moves, deletes, copies, pastes and themes, comparing only what changed': sc.thumbnailsFollowCommands,
  'speaker notes follow the current slide': sc.speakerNotes,
  'the editor keeps within the load limits': sc.limits,
});
