// The spreadsheet's main editing scenarios in Chromium (the same steps run in WebKitGTK).
import { chromiumScenarios } from './harness.mjs';
import * as sc from './grid-scenarios.mjs';

chromiumScenarios(sc);
