// Spreadsheet commands in Chromium, second half of the command table: find and replace, the
// dialogs, the painter and the escaping of file content (the same steps run in WebKitGTK).
import { chromiumScenarios } from './harness.mjs';
import { scenarioPart } from './sheet-commands-scenarios.mjs';

chromiumScenarios(scenarioPart(1, 2));
