// See bench/update. Prints one line per figure with its goal.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { freshHome, startSession, ROOT, TEST_BINARY } from '../tests/e2e/driver.mjs';
import { startUpdateServer, pageOf } from '../tests/e2e/update-server.mjs';

const built = readFileSync(join(ROOT, 'build', 'app', 'index.html'), 'utf8');
const srv = await startUpdateServer();
// A shell manifest too, so the check asks both.
const pub = srv.shellKey();
const { env } = freshHome(srv.env({ DOVIRA_TEST_UPDATER_PUBKEY: Buffer.from(pub).toString('base64') }));
const s = await startSession({ env, binary: TEST_BINARY });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  await s.navigate('dovira://localhost/boot.html');
  await s.waitReady();
  await s.cmd('POST', '/timeouts', { script: 600000 });
  const downloads = [];
  for (let i = 1; i <= 7; i++) {
    const v = `2.7.${i}`;
    srv.offer(v, pageOf(built, v));
    const r = await s.execAsync(`const t = performance.now();
      await window.__SHELL__.core.invoke('update_download', { version: arguments[0], beta: false });
      return performance.now() - t;`, [v]);
    downloads.push(r);
  }
  const checks = [];
  for (let i = 0; i < 7; i++) {
    checks.push(await s.execAsync(`const t = performance.now();
      const r = await window.__SHELL__.core.invoke('update_check', { beta: false });
      if (!('shell' in r)) throw new Error('no answer');
      return performance.now() - t;`));
  }
  const size = (pageOf(built, '2.7.1').length / 1048576).toFixed(1);
  const load = loadavg().map((x) => x.toFixed(2)).join(' ');
  console.log(`update_download of a ${size} MiB bundle over loopback: median ${median(downloads).toFixed(0)} ms (goal <= 300 ms; runs ${downloads.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`update_check of both manifests: median ${median(checks).toFixed(0)} ms (goal <= 1000 ms; runs ${checks.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`load average: ${load}`);
} finally {
  await s.close();
  srv.close();
}
