// More spreadsheet scenarios in Chromium (the same steps run in WebKitGTK).
import { chromiumScenarios } from './harness.mjs';
import * as sc from './grid-more-scenarios.mjs';

chromiumScenarios(sc);
