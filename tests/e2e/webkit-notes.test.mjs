// The notes tool in WebKitGTK, inside the real shell, through the shared scenarios: the notes are
// kept in the shell's notes store.
import { webkitScenarios } from './webkit-page.mjs';
import { NOTE_SCENARIOS } from '../page/notes-scenarios.mjs';

webkitScenarios(NOTE_SCENARIOS);
