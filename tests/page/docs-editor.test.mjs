// The document editor in Chromium, through the shared scenarios.
import { chromiumScenarios, chromiumPage } from './harness.mjs';
import { DOC_SCENARIOS } from './docs-scenarios.mjs';

chromiumScenarios(DOC_SCENARIOS, { adapt: chromiumPage });
