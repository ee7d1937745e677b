// The slide editor's scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/slides-scenarios.mjs';

webkitScenarios(SCENARIOS);
