// Windows survive what their pages cannot: document windows share one web process; when it is
// killed every window loads its page again with the work state it had; a window whose page hangs
// in a loop closes at the second request; a start as a D-Bus service starts the shell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, startSession, startWindowManager, waitFor, visibleWindows, closeByKeys, launch, sleep, within } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';

let s, page, wm, env, dataDir, mainHandle, w1Handle;

const handles = () => s.cmd('GET', '/window/handles');
const switchTo = (handle) => s.cmd('POST', '/window', { handle });
const storedIds = () => (existsSync(join(dataDir, 'state.json'))
  ? (JSON.parse(readFileSync(join(dataDir, 'state.json'), 'utf8')).recent || []).map((it) => it.id) : []);
const ready = () => s.exec('return window.__DOVIRA_READY === true').catch(() => false);

// Processes below pid, with their command names.
function descendants(pid) {
  const parent = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), { ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* gone */ }
  }
  const out = [];
  const walk = (p) => { for (const [c, info] of parent) if (info.ppid === p) { out.push({ pid: c, name: info.name }); walk(c); } };
  walk(pid);
  return out;
}
const shellPid = () => descendants(s.driver.pid).find((p) => p.name === 'dovira')?.pid;
const webProcesses = () => descendants(shellPid()).filter((p) => p.name.startsWith('WebKitWebProces')).map((p) => p.pid);

// A session on a fresh home with the office page ready in "main" and a second window "w1" ready.
async function twoWindows() {
  ({ env, dataDir } = freshHome({ DOVIRA_TRACE_LOAD: '1' }));
  wm = await startWindowManager(env);
  s = await startSession({ env });
  page = new WebKitPage(s);
  await s.navigate('dovira://localhost/boot.html');
  await s.waitReady();
  mainHandle = await s.cmd('GET', '/window');
  const before = await handles();
  assert.deepEqual(await s.invoke('new_window'), { ok: true, value: null });
  w1Handle = await waitFor(async () => (await handles()).find((h) => !before.includes(h)), { message: 'w1' });
  await switchTo(w1Handle);
  await waitFor(ready, { timeout: 120000, message: 'w1 ready' });
  await switchTo(mainHandle);
}

async function endSession() {
  await within(s?.close(), 10000);
  wm?.stop();
  s = null;
}

// After a page crash or hang the driver drops its session, so what follows is seen in the shell's
// own output: the window reloads, then its loader reaches the office page again.
const reloaded = (label) => {
  const log = s.log();
  const at = log.indexOf(`dovira-reload ${label}`);
  return at >= 0 && new RegExp(`dovira-load ${label} dovira://localhost/index\\.html`).test(log.slice(at));
};

after(endSession);

test('a killed web process: every window loads its page again with its work', async () => {
  await twoWindows();
  try {
    await page.click('#home .card[data-app=doc]');
    await page.waitForFunction(() => !onHome() && document.activeElement === $('#page'));
    await page.type('Catatan sebelum gangguan');
    const id = await page.evaluate(() => CUR.doc);
    await waitFor(() => storedIds().includes(id), { message: 'item in state.json' });
    const procs = webProcesses();
    assert.equal(procs.length, 1, 'two document windows, one web process');
    const shell = shellPid();
    for (const pid of procs) process.kill(pid, 'SIGKILL');
    await waitFor(() => reloaded('main') && reloaded('w1'), { message: 'both windows back on the office page' });
    process.kill(shell, 0);  // the shell itself lives on
    assert.equal(webProcesses().length, 1, 'they share one process again');
    // The pages came back on the stored work, and whatever they save keeps it.
    await sleep(2000);
    assert.ok(storedIds().includes(id));
  } finally {
    await endSession();
  }
});

test('a page hung in a loop: the second close request closes its window', async () => {
  await twoWindows();
  try {
    await switchTo(w1Handle);
    await s.exec(`window.__SHELL__.window.getCurrent().setTitle('Macet');
      setTimeout(() => { for (;;) {} }, 500); return true;`);
    const [win] = await waitFor(() => { const w = visibleWindows('^Macet$'); return w.length ? w : null; }, { message: 'w1 titled' });
    await sleep(1000);
    await closeByKeys(win, 'w1', s.log);
    await sleep(1000);
    assert.equal(visibleWindows('^Macet$').length, 1, 'a first request waits for the page');
    await sleep(2500);
    await closeByKeys(win, 'w1', s.log);
    await waitFor(() => visibleWindows('^Macet$').length === 0, { message: 'hung window closed' });
    assert.match(s.log(), /dovira-close-hung w1/);
    // The main window shared the hung process: it comes back with its page.
    await waitFor(() => reloaded('main'), { message: 'main back on the office page' });
  } finally {
    await endSession();
  }
});

test('--gapplication-service starts the shell in the tray; a later launch shows its window', async () => {
  const { env: serviceEnv } = freshHome({ DOVIRA_TRACE_LOAD: '1' });
  const service = launch(['--gapplication-service'], { env: serviceEnv });
  try {
    await waitFor(() => /dovira-load main dovira:\/\/localhost\/index\.html/.test(service.out.stderr), { message: 'main page loaded' });
    assert.equal(service.child.exitCode, null, 'still running');
    assert.deepEqual(visibleWindows('Dovira', service.pid), [], 'started hidden, as after a login');
    const second = launch([], { env: serviceEnv });
    assert.equal((await second.exited).code, 0);
    await waitFor(() => visibleWindows('Dovira', service.pid).length === 1, { message: 'window shown' });
  } finally {
    if (service.child.exitCode === null) service.child.kill('SIGTERM');
    await service.exited;
  }
});
