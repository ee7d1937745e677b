// Sticky-note windows in the real shell under a window manager: what the window system sees of them
// (xprop), where they open, moves recorded in notes.json, Alt+F4 right after typing, reopening at
// the next start, and two opens of one note at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg, cpus } from 'node:os';
import { freshHome, launch, waitFor, visibleWindows, sleep, startSession, startWindowManager, xdotool, closeByKeys } from './driver.mjs';

const note = (id, o = {}) => ({ id, title: '', html: '', color: 'yellow', labels: [], created: 1, upd: 1, ...o });
const readNotes = (dataDir) => JSON.parse(readFileSync(join(dataDir, 'notes.json'), 'utf8')).notes;
const noteOf = (dataDir, id) => readNotes(dataDir).find((n) => n.id === id);
const xprop = (win, ...props) => execFileSync('xprop', ['-id', win, ...props], { encoding: 'utf8' });
function geometry(win) {
  const out = xdotool('getwindowgeometry', win);
  const p = /Position: (-?\d+),(-?\d+)/.exec(out);
  const g = /Geometry: (\d+)x(\d+)/.exec(out);
  return { x: Number(p[1]), y: Number(p[2]), w: Number(g[1]), h: Number(g[2]) };
}
const windowNamed = (name) => waitFor(() => visibleWindows(name)[0], { timeout: 180000, message: `window "${name}"` });

// The shell's web processes get a few milliseconds in every few hundred, as on a machine loaded far
// beyond its processors, until stop() is awaited.
function starve(shellPid) {
  let on = true;
  const webProcesses = () => {
    try {
      return execFileSync('pgrep', ['-P', String(shellPid), '-f', 'WebKitWebProcess'], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
    } catch { return []; }
  };
  const signal = (pids, sig) => { for (const pid of pids) try { process.kill(pid, sig); } catch { /* gone */ } };
  const run = (async () => {
    while (on) {
      const pids = webProcesses();
      signal(pids, 'SIGSTOP');
      await sleep(250);
      signal(pids, 'SIGCONT');
      await sleep(5);
    }
  })();
  return { stop: async () => { on = false; await run; signal(webProcesses(), 'SIGCONT'); } };
}

async function stop(proc) {
  if (proc.child.exitCode === null) proc.child.kill('SIGTERM');
  await proc.exited;
}

test('sticky windows: no decorations, out of taskbar and pager, on top from st.top; placed, moved, closed, reopened', async () => {
  const { env, dataDir } = freshHome({ DOVIRA_TRACE_LOAD: '1' });
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, v: 1, notes: [
    note('a', { title: 'Satu', html: '<p>satu</p>', st: { open: true, top: true } }),
    note('b', { title: 'Dua', html: '<p>dua</p>', st: { open: true, top: false, x: 300.4, y: 200, w: 100, h: 150 } }),
    note('c', { title: 'Tutup', st: { open: false } }),
    note('d', { title: 'Sampah', del: 5, st: { open: true } }),
    note('e', { title: 'Jauh', st: { open: true, x: 9000, y: 100 } }),
  ] }));
  const wm = await startWindowManager(env);
  let proc = launch(['--hidden'], { env });
  try {
    const a = await windowNamed('Satu · Dovira');
    const b = await windowNamed('Dua · Dovira');
    const e = await windowNamed('Jauh · Dovira');
    await sleep(500);
    assert.deepEqual(visibleWindows('Tutup · Dovira'), []);
    assert.deepEqual(visibleWindows('Sampah · Dovira'), []);
    // Sticky windows load the sticky-note page, the main window the loader.
    assert.match(proc.out.stderr, /^dovira-load sticky-a dovira:\/\/localhost\/sticky\.html \d+$/m);
    assert.doesNotMatch(proc.out.stderr, /^dovira-load sticky-\S+ \S+(boot|index)\.html/m);
    assert.match(proc.out.stderr, /^dovira-load main dovira:\/\/localhost\/(boot|index)\.html \d+$/m);
    for (const [win, above] of [[a, true], [b, false], [e, true]]) {
      const state = xprop(win, '_NET_WM_STATE');
      assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
      assert.match(state, /_NET_WM_STATE_SKIP_PAGER/);
      assert.equal(/_NET_WM_STATE_ABOVE/.test(state), above, state);
      // Motif hints: flags 2 (decorations given), decorations 0.
      assert.match(xprop(win, '_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0/);
    }
    // a: no place stored, the first of the cascade at the top right of the 1600 x 1000 screen; e
    // (stored beyond every monitor) the third; b where it was, at its smallest width.
    assert.deepEqual(geometry(a), { x: 1600 - 320, y: 60, w: 280, h: 300 });
    assert.deepEqual(geometry(b), { x: 300, y: 200, w: 180, h: 150 });
    assert.deepEqual(geometry(e), { x: 1600 - 280 - 40 - 48, y: 116, w: 280, h: 300 });

    // A move is in notes.json within three seconds (stretched by how far the machine is loaded beyond
    // its processors).
    xdotool('windowmove', '--sync', b, 420, 330);
    const t0 = Date.now();
    const bound = 3500 * Math.max(1, loadavg()[0] / cpus().length);
    await waitFor(() => { const st = noteOf(dataDir, 'b').st; return st.x === 420 && st.y === 330; },
      { interval: 100, message: () => `b moved: ${JSON.stringify(noteOf(dataDir, 'b').st)}` });
    assert.ok(Date.now() - t0 <= bound, `stored after ${Date.now() - t0} ms (load ${loadavg()[0]})`);
    assert.deepEqual(noteOf(dataDir, 'b').st, { open: true, top: false, x: 420, y: 330, w: 180, h: 150 });

    // Alt+F4 right after typing, on a machine so busy that the page takes each key long after it was
    // typed: every letter is kept and the note closed.
    xdotool('windowactivate', '--sync', a);
    await sleep(300);
    const slow = starve(proc.pid);
    try {
      xdotool('type', '--delay', '30', ' tambah');
      await closeByKeys(a, 'sticky-a', () => proc.out.stderr);
      await waitFor(() => visibleWindows('Satu · Dovira').length === 0, { message: 'a closed' });
    } finally {
      await slow.stop();
    }
    await waitFor(() => noteOf(dataDir, 'a').st.open === false, { message: 'a marked closed' });
    assert.match(noteOf(dataDir, 'a').html, /satu tambah/);
    assert.equal(proc.child.exitCode, null, 'the process stays');
  } finally {
    await stop(proc);
  }
  // The next start: b and e come back, a (closed) does not; b where it was moved.
  proc = launch(['--hidden'], { env });
  try {
    const b = await windowNamed('Dua · Dovira');
    await windowNamed('Jauh · Dovira');
    await sleep(1000);
    assert.deepEqual(visibleWindows('Satu · Dovira'), []);
    assert.deepEqual({ x: geometry(b).x, y: geometry(b).y }, { x: 420, y: 330 });
    assert.doesNotMatch(xprop(b, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/, 'top off is kept');
  } finally {
    wm.stop();
    await stop(proc);
  }
});

test('sticky_open twice at once gives one window; errors; sticky_close; a trashed note closes its window', async () => {
  const { env, dataDir } = freshHome();
  const s = await startSession({ env });
  try {
    await s.navigate('dovira://localhost/VERSION');
    assert.deepEqual(await s.invoke('note_put', { note: note('x', { title: 'Kembar' }) }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('note_put', { note: note('y', { title: 'Lain' }) }), { ok: true, value: null });
    // A sticky window asks for its own note alone; the whole store without an id.
    assert.deepEqual((await s.invoke('notes_load', { id: 'x' })).value.notes.map((n) => n.id), ['x']);
    assert.deepEqual((await s.invoke('notes_load', { id: 'nope' })).value.notes, []);
    assert.equal((await s.invoke('notes_load', { id: 5 })).ok, false);
    assert.deepEqual((await s.invoke('notes_load')).value.notes.map((n) => n.id).sort(), ['x', 'y']);
    const both = await s.execAsync(`const inv = window.__SHELL__.core.invoke;
      return await Promise.all([inv('sticky_open', { id: 'x' }), inv('sticky_open', { id: 'x' })].map((p) => p.then((v) => v, (e) => 'error: ' + e)));`);
    assert.deepEqual(both, [null, null]);
    await windowNamed('Kembar · Dovira');
    await sleep(1500);
    assert.equal(visibleWindows('Kembar · Dovira').length, 1);
    assert.equal(noteOf(dataDir, 'x').st.open, true);
    assert.deepEqual(await s.invoke('sticky_open', { id: 'a b' }), { ok: false, error: 'Catatan tidak valid' });
    assert.deepEqual(await s.invoke('sticky_open', { id: 'nope' }), { ok: false, error: 'Catatan tidak ditemukan' });
    assert.deepEqual(await s.invoke('note_show', { id: 'x' }), { ok: true, value: null });
    // Closed through the command: open false in the file, the window gone.
    assert.deepEqual(await s.invoke('sticky_close', { id: 'x' }), { ok: true, value: null });
    await waitFor(() => visibleWindows('Kembar · Dovira').length === 0, { message: 'x closed' });
    assert.equal(noteOf(dataDir, 'x').st.open, false);
    // Moved to the trash: the window closes and the note ends closed.
    assert.deepEqual(await s.invoke('sticky_open', { id: 'x' }), { ok: true, value: null });
    await windowNamed('Kembar · Dovira');
    assert.deepEqual(await s.invoke('note_put', { note: note('x', { title: 'Kembar', del: Date.now() }) }), { ok: true, value: null });
    await waitFor(() => visibleWindows('Kembar · Dovira').length === 0, { message: 'trashed x closed' });
    await waitFor(() => noteOf(dataDir, 'x').st.open === false, { message: 'trashed x marked closed' });
  } finally {
    await s.close();
  }
});
