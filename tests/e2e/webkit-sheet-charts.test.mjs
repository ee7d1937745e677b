// Chart scenarios in WebKitGTK, inside the real shell: the dialog by keyboard, the engine's own
// SVG preview and PNG, and the linked picture redrawn after an edit.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/sheet-charts-scenarios.mjs';

webkitScenarios(SCENARIOS);
