// Start-up, windows and second launch of the real shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync, mkdirSync, statSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshHome, launch, waitFor, visibleWindows, sleep, startSession, startWindowManager, xdotool, closeByKeys, within } from './driver.mjs';

function makeDocs(dir, names) {
  mkdirSync(dir, { recursive: true });
  return names.map((n) => { const p = join(dir, n); writeFileSync(p, 'x'); return p; });
}

async function stop(proc) {
  if (proc.child.exitCode === null) proc.child.kill('SIGTERM');
  await proc.exited;
}

test('first start creates the data folder and shows the page in the main window', async () => {
  const { env, dataDir } = freshHome();
  const s = await startSession({ env });
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    assert.ok(existsSync(dataDir), 'data folder exists');
    assert.ok(statSync(dataDir).isDirectory());
    const info = await s.exec('return { href: location.href, label: window.__SHELL__.window.label, hasApp: !!document.body.textContent.match(/Dovira/) }');
    assert.equal(info.href, 'dovira://localhost/index.html', 'the loader went on to the built-in page');
    assert.equal(info.label, 'main');
    assert.ok(info.hasApp);
    const version = await s.execAsync("return await (await fetch('/VERSION')).text()");
    assert.equal(version, '2.6.0\n');
  } finally {
    await s.close();
  }
});

test('--hidden leaves no visible window; a second launch reveals the main window', async () => {
  const { env, home } = freshHome({ DOVIRA_TRACE_LOAD: '1' });
  const first = launch(['--hidden'], { env });
  try {
    // The hidden main window's page has loaded, and the window is still not shown.
    await waitFor(() => /^dovira-load main dovira:\/\/localhost\/index\.html /m.test(first.out.stderr), { message: 'the main page loaded' });
    assert.equal(first.child.exitCode, null, 'still running');
    assert.deepEqual(visibleWindows('Dovira', first.pid), []);
    const second = launch([], { env, cwd: home });
    const r = await second.exited;
    assert.equal(r.code, 0);
    await waitFor(() => visibleWindows('Dovira', first.pid).length === 1, { message: 'revealed main window' });
  } finally {
    await stop(first);
  }
});

test('three files give three windows; a second launch with a file opens one more and exits', async () => {
  const { env, home } = freshHome({ DOVIRA_TRACE_LOAD: '1' });
  const docs = makeDocs(join(home, 'docs'), ['a.docx', 'b.xlsx', 'c.pptx', 'd.docx']);
  const loaded = (proc) => [...new Set([...proc.out.stderr.matchAll(/^dovira-load (\S+) dovira:\/\/localhost\/index\.html /gm)].map((m) => m[1]))].sort();
  const first = launch([docs[0], docs[1], docs[2]], { env, cwd: home });
  try {
    await waitFor(() => visibleWindows('Dovira', first.pid).length === 3, { message: 'three windows' });
    // Three pages start in one shared web process; on a busy machine that takes a while.
    await waitFor(() => loaded(first).length === 3, { timeout: 180000, message: () => `three pages (loaded: ${loaded(first)})` });
    assert.deepEqual(loaded(first), ['main', 'w1', 'w2']);
    // main opens centred on the 1600 x 1000 screen; w1 and w2 cascade from it by 96 and 128.
    const positions = visibleWindows('Dovira', first.pid).map((w) => {
      const m = /Position: (\d+),(\d+)/.exec(xdotool('getwindowgeometry', w));
      return [Number(m[1]), Number(m[2])];
    }).sort((a, b) => a[0] - b[0]);
    assert.deepEqual(positions, [[160, 90], [256, 186], [288, 218]]);
    const second = launch(['docs/d.docx', '--hidden', 'missing.docx'], { env, cwd: home });
    const r = await second.exited;
    assert.equal(r.code, 0, 'the second launch hands over and exits');
    await waitFor(() => visibleWindows('Dovira', first.pid).length === 4, { message: 'a fourth window' });
    await waitFor(() => loaded(first).length === 4, { timeout: 180000, message: () => `four pages (loaded: ${loaded(first)})` });
    await sleep(500);
    assert.equal(visibleWindows('Dovira', first.pid).length, 4, 'the missing file opened nothing');
    assert.deepEqual(loaded(first), ['main', 'w1', 'w2', 'w3']);
    assert.equal(second.out.stderr.includes('dovira-load'), false, 'the second process opened no page');
  } finally {
    await stop(first);
  }
});

// What the window shows: the number of colours in it and the colour at a point of the home view's
// document card (x 380, y 330 of a 1280 × 820 window).
function windowShot(win) {
  const file = join(tmpdir(), `dovira-shot-${process.pid}-${win}.png`);
  try {
    execFileSync('import', ['-window', String(win), file], { stdio: 'ignore' });
    const colours = Number(execFileSync('/usr/bin/convert', [file, '-format', '%k', 'info:'], { encoding: 'utf8' }).trim());
    const m = /#([0-9A-F]{6})/i.exec(execFileSync('/usr/bin/convert', [file, '-crop', '1x1+380+330', '+repage', '-depth', '8', 'txt:-'], { encoding: 'utf8' }));
    return { colours, card: m ? [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)) : null };
  } catch {
    return null;
  } finally {
    rmSync(file, { force: true });
  }
}

test('the main window appears with the home view already drawn: no empty window, no loader, no editor first', async (t) => {
  const { env } = freshHome({ DOVIRA_TRACE_LOAD: '1' });
  const proc = launch([], { env });
  // A machine so loaded that the page is not ready within the shell's wait shows the window anyway
  // (never nothing on screen); what it shows first is then not the point of this check.
  const early = () => /dovira-show main before its page was ready/.test(proc.out.stderr);
  try {
    const [win] = await waitFor(() => { const w = visibleWindows('Dovira', proc.pid); return w.length ? w : null; },
      { message: 'main window' });
    // Every picture until the home view's blue document card shows is at most the one flat colour
    // of a window not painted yet: no loader text, no editor.
    const seen = [];
    await waitFor(() => {
      const shot = windowShot(win);
      if (!shot) return false;
      const [r, g, b] = shot.card || [0, 0, 0];
      if (b > 180 && r < 90 && g < 150) return true;
      seen.push(shot);
      return false;
    }, { interval: 20, message: 'the home view' });
    // Judged once the home view shows: the shell's trace line has surely been read by then.
    if (early()) t.diagnostic('the page was not ready when the shell showed the window: the first frame was not checked');
    else assert.ok(seen.every((shot) => shot.colours <= 2), `the window showed something else first: ${JSON.stringify(seen)}`);
  } finally {
    await stop(proc);
  }
});

test('closing the last window ends the process with 0', async () => {
  const { env } = freshHome();
  const wm = await startWindowManager(env);
  const proc = launch([], { env });
  try {
    const [win] = await waitFor(() => { const w = visibleWindows('Dovira', proc.pid); return w.length ? w : null; },
      { message: 'main window' });
    // The window shows only once its page is ready, so its close handler is in place.
    await closeByKeys(win, 'main', () => proc.out.stderr);
    const r = await within(proc.exited, 120000, { code: 'timeout' });
    assert.equal(r.code, 0, `windows left: ${visibleWindows('Dovira', proc.pid).length}; stderr: ${proc.out.stderr}`);
  } finally {
    wm.stop();
    await stop(proc);
  }
});

test('a data folder that cannot be created ends start-up before any window', async () => {
  const { env, home } = freshHome();
  writeFileSync(join(home, 'blocker'), 'not a folder');
  env.XDG_DATA_HOME = join(home, 'blocker', 'share');
  const proc = launch([], { env });
  const r = await within(proc.exited, 120000, { code: 'timeout' });
  assert.equal(r.code, 1);
  assert.match(proc.out.stderr, /Dovira gagal dijalankan: .*blocker/);
  assert.deepEqual(visibleWindows('Dovira', proc.pid), []);
});

test('a second launch naming a file held by a window reveals that window instead of opening another', async () => {
  const { env, home } = freshHome();
  const [doc] = makeDocs(join(home, 'docs'), ['held.docx']);
  const s = await startSession({ env });
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    assert.deepEqual(await s.invoke('bind_path', { path: doc, id: 'item-held' }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('claim', { ids: ['item-held'] }), { ok: true, value: null });
    const count = () => visibleWindows('Dovira').length;
    assert.equal(count(), 1);
    let second = launch([doc], { env, cwd: home });
    assert.equal((await second.exited).code, 0);
    await sleep(1500);
    assert.equal(count(), 1, 'no new window for a file the main window holds');
    // Once the window no longer claims the item, the same launch opens a window for the file.
    await s.invoke('claim', { ids: [] });
    second = launch([doc], { env, cwd: home });
    assert.equal((await second.exited).code, 0);
    await waitFor(() => count() === 2, { message: 'a window for the file' });
  } finally {
    await s.close();
  }
});
