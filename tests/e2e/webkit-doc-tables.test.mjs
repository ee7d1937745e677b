// Document tables in WebKitGTK, inside the real shell, through the shared scenarios.
// The picture and export scenarios of that file run in Chromium only until they have been seen
// passing in WebKitGTK as well.
import { webkitScenarios } from './webkit-page.mjs';
import { TABLE_SCENARIOS } from '../page/doc-tables-scenarios.mjs';

const CHROMIUM_ONLY = new Set(['picture bar, corner handles and moving by drag',
  'export is the same at every zoom and holds only characters XML allows']);

webkitScenarios(Object.fromEntries(Object.entries(TABLE_SCENARIOS).filter(([name]) => !CHROMIUM_ONLY.has(name))));
