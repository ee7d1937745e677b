// See bench/windows. Windows are opened with the page's own new_window command and measured once
// every page is ready and the processes have settled.
import { tree, pssKb } from './proc-memory.mjs';
import { freshHome, startSession, waitFor, sleep, within } from '../tests/e2e/driver.mjs';

async function measure(separate) {
  const { env } = freshHome(separate ? { DOVIRA_WEB_PROCESS_PER_WINDOW: '1' } : {});
  delete env.DOVIRA_TRACE_CLOSE;
  const s = await startSession({ env });
  const ready = () => s.exec('return window.__DOVIRA_READY === true').catch(() => false);
  const rows = [];
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    const shell = tree(s.driver.pid).find((p) => p.name === 'dovira').pid;
    let handles = await s.cmd('GET', '/window/handles');
    const main = handles[0];
    for (const want of [1, 2, 5]) {
      while (handles.length < want) {
        await s.cmd('POST', '/window', { handle: main });
        await s.invoke('new_window');
        const next = await waitFor(async () => (await s.cmd('GET', '/window/handles')).find((h) => !handles.includes(h)), { timeout: 60000, message: 'new window' });
        await s.cmd('POST', '/window', { handle: next });
        await waitFor(ready, { timeout: 90000, message: 'page ready' });
        handles = await s.cmd('GET', '/window/handles');
      }
      await sleep(5000);
      const procs = tree(shell);
      const kb = procs.reduce((sum, p) => sum + pssKb(p.pid), 0);
      const web = procs.filter((p) => p.name.startsWith('WebKitWebProces')).length;
      rows.push({ windows: want, mb: kb / 1024, web });
    }
  } finally {
    await within(s.close(), 10000);
  }
  return rows;
}

const shared = await measure(false);
const separate = process.env.DOVIRA_BENCH_SHARED_ONLY ? shared : await measure(true);
const extra = (rows) => (rows[2].mb - rows[0].mb) / 4;
console.log('windows  shared PSS (web processes)  one process per window (web processes)');
for (let i = 0; i < shared.length; i++) {
  console.log(`${String(shared[i].windows).padStart(7)}  ${shared[i].mb.toFixed(0).padStart(7)} MB (${shared[i].web})` +
    `              ${separate[i].mb.toFixed(0).padStart(7)} MB (${separate[i].web})`);
}
console.log(`each extra window: shared ${extra(shared).toFixed(0)} MB, one process per window ${extra(separate).toFixed(0)} MB (goal <= 120 MB)`);
