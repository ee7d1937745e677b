// The notes tool in Chromium through its controls: the shared scenarios in a plain browser and with
// the shell double.
import { useBrowser, chromiumScenarios, chromiumPage } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { NOTE_SCENARIOS } from './notes-scenarios.mjs';

const env = useBrowser();
for (const mode of ['browser', 'shell']) {
  // The double keeps its store in the page; across reloads it lives on in sessionStorage.
  const open = pageSetup({ items: false, shell: mode === 'shell' ? { persistNotes: true } : null });
  chromiumScenarios(NOTE_SCENARIOS, { adapt: chromiumPage, open, prefix: `${mode}: `, env });
}
