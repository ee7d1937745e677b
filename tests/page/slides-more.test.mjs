// Slide editor in headless Chromium: focus and caret after presses, kept text selections, table
// commands at the edited cell, animation steps, colours and theme-following shapes.
import { chromiumScenarios } from './harness.mjs';
import * as sc from './slides-more-scenarios.mjs';
import { pngOf } from './pptx-fixtures.mjs';

const env = chromiumScenarios({
  'a press off the text keeps typing in the box': sc.pressOffTextKeepsTyping,
  'a shape click takes the keys from the notes and the file name': sc.shapeClickTakesKeysFromFields,
  'a size on selected text keeps the selection': sc.sizeKeepsTextSelection,
  'editing begun before the first frame keeps its selection': sc.editBeforeFirstFrame,
  'animation order steps pass one neighbour': sc.animationOrderSteps,
  'table rows and columns from the menu at the edited cell': sc.tableMenuAtEditedCell,
  'five- and seven-digit colours fail the load rule': sc.oddColoursFailTheLoadRule,
  'toolbar shapes follow the theme': sc.themeShapes,
  'a picture takes the picture place of its layout': (page) =>
    sc.pictureTakesLayoutPlace(page, Buffer.from(pngOf(800, 400, (x, y) => [x % 256, y % 256, 90]), 'base64')),
});

// Under playwright's fake clock, which these scenarios move on by hand.
chromiumScenarios({
  'a new text box yields to a click on another shape': sc.newTextBoxYieldsToAClick,
}, { open: { before: (page) => page.clock.install() }, env });
