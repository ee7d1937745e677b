// Document tables, pictures and the export's engine-dependent parts in Chromium, through the shared
// scenarios.
import { chromiumScenarios, chromiumPage } from './harness.mjs';
import { TABLE_SCENARIOS } from './doc-tables-scenarios.mjs';

chromiumScenarios(TABLE_SCENARIOS, { adapt: chromiumPage });
