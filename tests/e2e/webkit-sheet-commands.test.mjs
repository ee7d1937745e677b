// Spreadsheet commands in WebKitGTK, inside the real shell: the first half of the command table.
import { webkitScenarios } from './webkit-page.mjs';
import { scenarioPart } from '../page/sheet-commands-scenarios.mjs';

webkitScenarios(scenarioPart(0, 2));
