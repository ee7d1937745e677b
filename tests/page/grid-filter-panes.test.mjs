// A filter set on a selected range, pictures over frozen panes and the filter list's placement, in
// Chromium (the same steps run in WebKitGTK).
import { chromiumScenarios } from './harness.mjs';
import * as sc from './grid-filter-panes-scenarios.mjs';

chromiumScenarios({
  'a filter set on a selection of rows leaves the total rows under it out of sorting and filtering': sc.filterOnSelectionLeavesTotals,
  'the range of a filter set on a selection comes back from the saved .xlsx; a single cell still takes its whole region': sc.filterRangeSavedAndReopened,
  'with the top row frozen a picture scrolls with the cells it covers, under the frozen row': sc.pictureScrollsUnderFrozenRow,
  'a picture inside frozen rows and columns stays visible, also after saving and reopening': sc.pictureInFrozenCornerStaysVisible,
  'the filter list keeps its top edge while a search shortens it': sc.filterListKeepsTopEdge,
});
