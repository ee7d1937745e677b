// The document editor's scenarios in WebKitGTK, inside the real shell.
import { webkitScenarios } from './webkit-page.mjs';
import { DOC_SCENARIOS, DOC_COMMAND_SCENARIOS } from '../page/docs-scenarios.mjs';

webkitScenarios({ ...DOC_COMMAND_SCENARIOS, ...DOC_SCENARIOS });
