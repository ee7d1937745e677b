// The spreadsheet's main editing scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/grid-scenarios.mjs';

webkitScenarios(SCENARIOS);
