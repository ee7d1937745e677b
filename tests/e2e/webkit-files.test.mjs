// Open, save and print in WebKitGTK inside the real shell, through the shared scenarios.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { webkitScenarios } from './webkit-page.mjs';
import { FILE_SCENARIOS } from '../page/files-scenarios.mjs';

const scenarioPdf = join(mkdtempSync(join(tmpdir(), 'dovira-wkprint-')), 'scenario.pdf');
webkitScenarios(FILE_SCENARIOS, { env: { DOVIRA_PRINT_TO_FILE: scenarioPdf } });
