// Spreadsheet commands in WebKitGTK, inside the real shell: the second half of the command table
// (find and replace, the dialogs, the painter and the escaping of file content).
import { webkitScenarios } from './webkit-page.mjs';
import { scenarioPart } from '../page/sheet-commands-scenarios.mjs';

webkitScenarios(scenarioPart(1, 2));
