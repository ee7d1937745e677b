// Document tables and pictures in WebKitGTK, inside the real shell, through the shared scenarios.
import { webkitScenarios } from './webkit-page.mjs';
import { TABLE_SCENARIOS } from '../page/doc-tables-scenarios.mjs';

webkitScenarios(TABLE_SCENARIOS);
