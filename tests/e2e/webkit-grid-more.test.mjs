// More spreadsheet scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/grid-more-scenarios.mjs';

webkitScenarios(SCENARIOS);
