// The document editor's scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import { DOC_SCENARIOS } from '../page/docs-scenarios.mjs';

webkitScenarios(DOC_SCENARIOS);
