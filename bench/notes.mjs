// See bench/notes. Prints one line per figure with its goal.
import { readFileSync, writeFileSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { freshHome, startSession, waitFor, sleep } from '../tests/e2e/driver.mjs';

const { env, dataDir } = freshHome();
mkdirSync(dataDir, { recursive: true });
const filler = 'x'.repeat(1024 - 60);
const notes = Array.from({ length: 5000 }, (_, i) => ({ id: `n${i}`, title: `Catatan ${i}`, html: filler, upd: i }));
const notesFile = join(dataDir, 'notes.json');
writeFileSync(notesFile, JSON.stringify({ cfg: {}, notes, v: 1 }));

const s = await startSession({ env });
try {
  await s.navigate('dovira://localhost/VERSION');
  await s.cmd('POST', '/timeouts', { script: 600000 });
  // note_put answered, timed in the page around the bridge call.
  const times = await s.execAsync(`
    const out = [];
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      await window.__SHELL__.core.invoke('note_put', { note: { id: 'n' + (i * 37), title: 'ubah ' + i, html: args[0] } });
      out.push(performance.now() - t0);
    }
    return out;`, [filler]);
  times.sort((a, b) => a - b);
  console.log(`note_put with 5000 notes of 1 KB: median ${times[10].toFixed(1)} ms, max ${times[19].toFixed(1)} ms (goal <= 250 ms)`);

  // The reminder thread at rest: times it slept of its thread and the bytes it writes.
  const shell = execFileSync('pgrep', ['-P', String(s.driver.pid)], { encoding: 'utf8' }).trim().split('\n')[0];
  const task = readdirSync(`/proc/${shell}/task`).find((t) => {
    try { return readFileSync(`/proc/${shell}/task/${t}/comm`, 'utf8').trim() === 'dovira-remind'; } catch { return false; }
  });
  const sample = () => {
    const st = readFileSync(`/proc/${shell}/task/${task}/status`, 'utf8');
    const io = readFileSync(`/proc/${shell}/task/${task}/io`, 'utf8');
    const num = (text, key) => Number(text.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))[1]);
    // Voluntary switches: the thread went to sleep (preemption by a busy machine is not counted).
    return { sw: num(st, 'voluntary_ctxt_switches'), wchar: num(io, 'wchar') };
  };
  await sleep(4000);  // any save still due from the puts is behind us
  const mtime = statSync(notesFile).mtimeMs;
  const a = sample();
  const seconds = 10;
  await sleep(seconds * 1000);
  const b = sample();
  console.log(`reminder thread at rest: ${((b.sw - a.sw) / seconds).toFixed(2)} wake-ups a second (goal 1), ` +
    `${b.wchar - a.wchar} bytes written, notes.json ${statSync(notesFile).mtimeMs === mtime ? 'untouched' : 'WRITTEN'} (goal: no write)`);

  // Alarms: how long after its time each one rings (the page's clock against the event's arrival).
  await s.exec(`window.__late = []; window.__SHELL__.event.listen('alarm', (e) => window.__late.push(Date.now()));`);
  const ats = await s.execAsync(`
    const ats = [];
    for (let i = 0; i < 5; i++) {
      const at = Date.now() + 1500 + i * 700;
      await window.__SHELL__.core.invoke('note_put', { note: { id: 'n' + (4000 + i), title: 'Alarm ' + i, rem: { at } } });
      ats.push(at);
    }
    return ats;`);
  await waitFor(async () => (await s.exec('return window.__late.length')) === 5, { timeout: 15000, message: 'five alarms' });
  const rung = await s.exec('return window.__late');
  const late = rung.map((t, i) => t - ats[i]);
  console.log(`alarms ring after their time: min ${Math.min(...late)} ms, max ${Math.max(...late)} ms (goal 0 to 1500 ms)`);
} finally {
  await Promise.race([s.close(), sleep(10000)]);
}

// The overlay in the office page, in a home of its own (nothing else ringing): a reminder due in
// 2 s, from its alarm event until the frame that draws its card.
const fresh = freshHome();
const s2 = await startSession({ env: fresh.env });
try {
  await s2.navigate('dovira://localhost/boot.html');
  await s2.waitReady();
  await waitFor(() => s2.exec('return typeof NFEAT !== "undefined" && NFEAT === true && NLOADED === true'), { timeout: 60000, message: 'notes started' });
  await s2.execAsync(`
    window.__ov = null;
    window.__SHELL__.event.listen('alarm', () => { if (!window.__ov) window.__ov = { alarm: performance.now() }; });
    new MutationObserver(() => {
      const o = window.__ov;
      if (o && !o.shown && document.getElementById('alarm')) {
        o.shown = performance.now();
        requestAnimationFrame(() => { o.painted = performance.now(); });
      }
    }).observe(document.body, { childList: true });
    const at = Date.now() + 2000;
    const n = noteSan({ id: 'ring', title: 'Rapat', html: '<p>Ruang dua</p>', rem: { at, base: at, rep: 'day' } });
    NOTES.unshift(n);
    await notePut(n);
    return at;`);
  const ov = await waitFor(() => s2.exec('return window.__ov && window.__ov.painted ? window.__ov : null'), { timeout: 10000, message: 'the alarm overlay' });
  console.log(`alarm overlay drawn ${(ov.painted - ov.alarm).toFixed(1)} ms after the alarm event (goal <= 500 ms)`);
} finally {
  await Promise.race([s2.close(), sleep(10000)]);
}
