// Document tables, pictures and the export's engine-dependent parts in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import { TABLE_SCENARIOS } from '../page/doc-tables-scenarios.mjs';

webkitScenarios(TABLE_SCENARIOS);
