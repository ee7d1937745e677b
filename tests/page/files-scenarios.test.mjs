// Open, save and print in Chromium, through the shared scenarios.
import { chromiumScenarios, chromiumPage } from './harness.mjs';
import { FILE_SCENARIOS } from './files-scenarios.mjs';

chromiumScenarios(FILE_SCENARIOS, { adapt: chromiumPage });
