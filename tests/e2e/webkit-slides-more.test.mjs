// More slide editor scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import * as SCENARIOS from '../page/slides-more-scenarios.mjs';

// The new text box's late start needs playwright's fake clock, so it runs in Chromium only.
const { newTextBoxYieldsToAClick, ...shared } = SCENARIOS;
webkitScenarios(shared);
