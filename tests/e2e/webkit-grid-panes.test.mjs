// A filter set on a selected range, pictures over frozen panes and the filter list's placement in
// WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/grid-filter-panes-scenarios.mjs';

webkitScenarios(SCENARIOS);
