// See bench/sticky. The notes file holds 20 open sticky notes; the shell starts in the tray
// (--hidden) and reopens them; a window counts once the window system shows the note's own title,
// which its page sets once the note is in its editor. Page loads come from the shell's load trace.
import { writeFileSync, mkdirSync } from 'node:fs';
import { tree, pssKb } from './proc-memory.mjs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { freshHome, launch, waitFor, sleep } from '../tests/e2e/driver.mjs';

const COUNT = 20;

// The sticky windows the window system shows with their note's own title: their note numbers.
function shownNotes() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Tempel [0-9]+ · Dovira', 'getwindowname', '%@'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n').map((l) => /Tempel (\d+) /.exec(l)).filter(Boolean).map((m) => Number(m[1]));
  } catch {
    return [];
  }
}

// How many sticky windows the window system shows, titled by their page or not yet.
function shownWindows() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^(Catatan tempel|Tempel [0-9]+ · Dovira)$'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split('\n').filter(Boolean).length;
  } catch {
    return 0;
  }
}

// Milliseconds from the start until each window's last page load finished (the shell's load trace).
function pageLoads(stderr, t0) {
  const out = new Map();
  for (const m of stderr.matchAll(/^dovira-load (\S+) (\S+) (\d+)$/gm))
    out.set(m[1], Number(m[3]) / 1000 - t0);
  return out;
}

const spread = (list) => {
  const xs = [...list].sort((a, b) => a - b);
  if (!xs.length) return 'none';
  const s = (v) => (v / 1000).toFixed(1);
  return `first ${s(xs[0])} s, median ${s(xs[Math.floor(xs.length / 2)])} s, last ${s(xs[xs.length - 1])} s`;
};

async function measure(separate) {
  const { env, dataDir } = freshHome(separate ? { DOVIRA_WEB_PROCESS_PER_WINDOW: '1' } : {});
  delete env.DOVIRA_TRACE_CLOSE;
  mkdirSync(dataDir, { recursive: true });
  const notes = Array.from({ length: COUNT }, (_, i) => ({ id: `s${i}`, title: `Tempel ${i}`, html: `<p>isi ${i}</p>`,
    color: 'yellow', st: { open: true, top: true, x: 40 + (i % 5) * 300, y: 40 + Math.floor(i / 5) * 230, w: 280, h: 200 } }));
  writeFileSync(join(dataDir, 'notes.json'), JSON.stringify({ cfg: {}, v: 1, notes }));
  env.DOVIRA_TRACE_LOAD = '1';
  const t0 = Date.now();
  const proc = launch(['--hidden'], { env });
  const shown = new Map();
  const mapped = [];
  try {
    await waitFor(() => {
      const now = Date.now() - t0;
      const windows = shownWindows();
      while (mapped.length < windows) mapped.push(now);
      for (const i of shownNotes()) if (!shown.has(i)) shown.set(i, now);
      return shown.size >= COUNT;
    }, { timeout: 600000, interval: 100, message: () => `all sticky windows (${shown.size} shown)` });
    const seconds = (Date.now() - t0) / 1000;
    await sleep(3000);
    const procs = tree(proc.pid);
    const mb = procs.reduce((sum, p) => sum + pssKb(p.pid), 0) / 1024;
    const web = procs.filter((p) => p.name.startsWith('WebKitWebProces')).length;
    const loads = pageLoads(proc.out.stderr, t0);
    const stickyLoads = [...loads].filter(([label]) => label.startsWith('sticky-'));
    // Per window: from its page's load event to its note shown and editable (the page shows the note
    // from its start-up, which may end before the load event: then the figure is below zero).
    const boot = stickyLoads.filter(([label]) => shown.has(Number(label.slice(8)))).map(([label, at]) => shown.get(Number(label.slice(8))) - at);
    const steps = [...proc.out.stderr.matchAll(/^dovira-start (\S+) (\d+)$/gm)].map((m) => `${m[1]} ${(Number(m[2]) / 1e6 - t0 / 1000).toFixed(1)} s`);
    const detail = `    shell start-up: ${steps.join(', ') || '-'}\n` +
      `    sticky windows on screen: ${spread(mapped)}\n` +
      `    main window page loaded at ${loads.has('main') ? (loads.get('main') / 1000).toFixed(1) + ' s' : '-'}\n` +
      `    sticky pages loaded: ${spread(stickyLoads.map(([, at]) => at))}\n` +
      `    sticky notes editable: ${spread([...shown.values()])}\n` +
      `    per window, page loaded to editable: ${spread(boot)}`;
    return { seconds, mb, web, detail };
  } finally {
    proc.child.kill('SIGTERM');
    await proc.exited;
  }
}

const shared = await measure(false);
console.log(`${COUNT} sticky notes at start, sticky windows sharing one web process: all shown in ${shared.seconds.toFixed(1)} s, ` +
  `${shared.mb.toFixed(0)} MB PSS (${shared.web} web processes) (goals <= 10 s, <= 1024 MB)\n${shared.detail}`);
if (!process.env.DOVIRA_BENCH_SHARED_ONLY) {
  const separate = await measure(true);
  console.log(`${COUNT} sticky notes at start, one web process per window: all shown in ${separate.seconds.toFixed(1)} s, ` +
    `${separate.mb.toFixed(0)} MB PSS (${separate.web} web processes)\n${separate.detail}`);
}
