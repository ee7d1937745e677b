// More slide editor scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/slides-more-scenarios.mjs';

webkitScenarios(SCENARIOS);
