// Fault injection: the shell is killed with SIGKILL at random moments while its page saves the work
// state and a 5 MB document over and over. After every kill each target file must hold a complete
// old or new content: never missing, empty, partial or mixed.
// Usage: bench/kill-save [N]   (N kills, default 200; needs build/dovira)
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, existsSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { freshHome, waitFor, sleep, BINARY, Session } from '../tests/e2e/driver.mjs';

const kills = Number(process.argv[2] || 200);
const DOC_SIZE = 5 * 1024 * 1024;
const PAD = 100000;
const { env, home, dataDir } = freshHome();
const doc = join(home, 'Documents', 'laporan.docx');
const state = join(dataDir, 'state.json');
const prev = join(dataDir, 'state.prev.json');

// Start from complete files, so every later look must find one.
mkdirSync(dataDir, { recursive: true });
writeFileSync(state, JSON.stringify({ gen: 0, pad: 'x'.repeat(PAD) }));
writeFileSync(doc, Buffer.alloc(DOC_SIZE, 1));

const port = await new Promise((ok, fail) => {
  const srv = createServer();
  srv.listen(0, '127.0.0.1', () => { const { port: p } = srv.address(); srv.close(() => ok(p)); });
  srv.on('error', fail);
});
const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
const base = `http://127.0.0.1:${port}`;
await waitFor(async () => { try { return (await fetch(base + '/status')).ok; } catch { return false; } }, { message: 'driver' });

async function newSession() {
  const res = await fetch(base + '/session', {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: BINARY, args: ['--automation'] } } } }),
  });
  const body = await res.json();
  if (!res.ok) throw new Error('session: ' + JSON.stringify(body));
  return new Session(base, body.value.sessionId, driver, () => '');
}

// The shell the driver started: its child process running our binary.
function shellPid() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === driver.pid && readFileSync(`/proc/${entry}/cmdline`, 'utf8').startsWith(BINARY)) return Number(entry);
    } catch { /* gone */ }
  }
  return null;
}

function checkState(path, required) {
  if (!existsSync(path)) return required ? `${path} missing` : null;
  const text = readFileSync(path, 'utf8');
  try {
    const v = JSON.parse(text);
    if (typeof v.gen !== 'number' || v.pad !== 'x'.repeat(PAD)) return `${path} incomplete`;
  } catch {
    return `${path} does not parse (${text.length} bytes)`;
  }
  return null;
}

function checkDoc() {
  if (!existsSync(doc)) return 'document missing';
  const bytes = readFileSync(doc);
  if (bytes.length !== DOC_SIZE) return `document has ${bytes.length} bytes`;
  const first = bytes[0];
  if (first === 0 || bytes.some((b) => b !== first)) return 'document holds mixed bytes';
  return null;
}

let damaged = 0, done = 0;
const saves = { state: 0, doc: 0 };
for (let round = 0; round < kills; round++) {
  const s = await newSession();
  await s.navigate('dovira://localhost/VERSION');
  // The page saves in a loop until the shell dies; each generation has its own content.
  await s.exec(`
    const [start, path, pad, size] = arguments;
    const inv = window.__SHELL__.core.invoke;
    window.__saved = { state: 0, doc: 0 };
    (async () => {
      for (let g = start; ; g++) {
        await inv('state_save', { data: JSON.stringify({ gen: g, pad: 'x'.repeat(pad) }) });
        window.__saved.state++;
        await inv('save_to', new Uint8Array(size).fill(1 + (g % 250)), { headers: { 'x-path': encodeURIComponent(path) } });
        window.__saved.doc++;
      }
    })();`, [round * 100000 + 1, doc, PAD, DOC_SIZE]);
  await sleep(150 + Math.random() * 1200);
  const counts = await s.exec('return window.__saved').catch(() => null);
  const pid = shellPid();
  if (!pid) throw new Error('shell process not found');
  process.kill(pid, 'SIGKILL');
  await waitFor(() => !existsSync(`/proc/${pid}`), { message: 'shell gone' });
  await s.cmd('DELETE', '').catch(() => {});  // keeps the driver for the next round
  const problems = [checkState(state, true), checkState(prev, false), checkDoc()].filter(Boolean);
  if (problems.length) {
    damaged++;
    console.log(`kill ${round + 1}: ${problems.join('; ')}`);
  }
  if (counts) { saves.state += counts.state; saves.doc += counts.doc; }
  done++;
}
driver.kill();
const leftovers = readdirSync(dataDir).concat(readdirSync(join(home, 'Documents'))).filter((n) => n.endsWith('.tmp'));
console.log(`completed before the kills: ${saves.state} state saves, ${saves.doc} document saves; ${leftovers.length} temporary files left`);
console.log(`${done} kills, ${damaged} damaged`);
process.exit(damaged ? 1 : 0);
