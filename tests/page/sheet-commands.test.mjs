// Spreadsheet commands in Chromium, first half of the command table: toolbar, menus and keys (the
// same steps run in WebKitGTK).
import { chromiumScenarios } from './harness.mjs';
import { scenarioPart } from './sheet-commands-scenarios.mjs';

chromiumScenarios(scenarioPart(0, 2));
