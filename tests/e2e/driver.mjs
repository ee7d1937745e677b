// End-to-end helpers: start the real shell (directly, or under WebKitWebDriver with --automation),
// look at its windows with xdotool, and drive its page over the W3C WebDriver protocol.
// Test files run inside `dbus-run-session -- xvfb-run -a` (see run-e2e.sh).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BINARY = process.env.DOVIRA_BIN || join(ROOT, 'build', 'dovira');
// The same shell with test seams for updates (CMake option DOVIRA_TEST_SEAMS).
export const TEST_BINARY = process.env.DOVIRA_TEST_BIN || join(ROOT, 'build', 'dovira-test');
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The promise's value, or `value` once ms have passed; the timer ends with the race, so a test file
// does not stay alive for a cap that was not needed.
export function within(promise, ms, value) {
  let timer;
  const cap = new Promise((ok) => { timer = setTimeout(() => ok(value), ms); });
  return Promise.race([promise, cap]).finally(() => clearTimeout(timer));
}

// Homes made by this test file, removed when it ends (each holds a few megabytes of web caches;
// runs left more than a thousand behind). DOVIRA_KEEP_HOMES=1 keeps them for a look after a failure.
const homes = [];
process.on('exit', () => {
  if (process.env.DOVIRA_KEEP_HOMES === '1') return;
  for (const h of homes) try { rmSync(h, { recursive: true, force: true }); } catch { /* still in use */ }
});

// A fresh home with its own XDG folders; returns { home, env, dataDir }.
export function freshHome(extraEnv = {}) {
  const home = mkdtempSync(join(tmpdir(), 'dovira-e2e-'));
  homes.push(home);
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DOCUMENTS_DIR: join(home, 'Documents'),
    DOVIRA_TRACE_CLOSE: '1',
    ...extraEnv,
  };
  mkdirSync(join(home, 'Documents'), { recursive: true });
  return { home, env, dataDir: join(env.XDG_DATA_HOME, 'id.dovira.app') };
}

// Starts build/dovira with args; resolves to a handle with the child, its output and its exit.
export function launch(args, { env, cwd } = {}) {
  const child = spawn(BINARY, args, { env: env || process.env, cwd: cwd || process.cwd(), stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((ok) => child.on('exit', (code, signal) => ok({ code, signal })));
  return { child, out, exited, pid: child.pid };
}

// Waits until fn() is truthy (polling); throws with the message (text, or a function giving it)
// after the timeout. The default allows for a machine loaded by other work: a wait ends as soon as
// its condition holds, so only a failing test pays for it.
export async function waitFor(fn, { timeout = 120000, interval = 100, message = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${typeof message === 'function' ? message() : message}`);
    await sleep(interval);
  }
}

// Visible top-level windows whose name matches (xdotool ids).
export function visibleWindows(name = 'Dovira', pid) {
  const args = ['search', '--onlyvisible'];
  if (pid) args.push('--pid', String(pid));
  args.push('--name', name);
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
}

// A GTK dialog of the shell: waits for it by title, then types into its focused field and presses
// keys ({ type: text } or { key: chord }), and waits for it to close.
export async function answerDialog(title, keys) {
  const [id] = await waitFor(() => { const w = visibleWindows(title); return w.length ? w : null; },
    { message: `dialog "${title}"` });
  await sleep(600);
  // On a loaded machine the dialog may miss keys sent before its location field has appeared; a
  // dialog still open after a while is answered again, the typed text replacing what is there.
  for (let attempt = 1; ; attempt++) {
    xdotool('windowactivate', '--sync', id);
    for (const k of keys) {
      if (k.type !== undefined) {
        if (attempt > 1) { xdotool('key', 'ctrl+a'); await sleep(250); }
        xdotool('type', '--delay', '20', k.type);
      } else xdotool('key', k.key);
      await sleep(k.key === 'ctrl+l' ? 800 : 250);
    }
    try {
      await waitFor(() => visibleWindows(title).length === 0, { timeout: attempt < 3 ? 15000 : 30000, message: `dialog "${title}" closed` });
      return;
    } catch (e) {
      if (attempt >= 3 || !visibleWindows(title).includes(id)) throw e;
    }
  }
}

// A window manager, so close requests (Alt+F4) and focus behave as on a desktop.
// The window manager started last, so the next start can wait until it has gone.
let lastWm = null;

export async function startWindowManager(env) {
  const e = env || process.env;
  const x = (...args) => {
    try { return execFileSync('xprop', args, { env: e, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }); } catch { return ''; }
  };
  // One of an earlier test may still be on its way out; a second one would find it and give up.
  if (lastWm && lastWm.exitCode === null && lastWm.signalCode === null) {
    const gone = new Promise((ok) => lastWm.once('exit', ok));
    lastWm.kill('SIGKILL');
    await within(gone, 5000);
  }
  let wm;
  const start = () => {
    wm = spawn('openbox', ['--replace', '--sm-disable'], { env: e, stdio: 'ignore' });
    lastWm = wm;
    // A test that fails before stopping it must still let the runner's process end.
    wm.unref();
  };
  start();
  process.on('exit', () => { try { wm.kill(); } catch { /* gone */ } });
  // Ready once it has announced itself on the root window with a check window that exists (one
  // killed earlier leaves its announcement behind) and the features xdotool asks for. One that
  // gave up (the display still held by the one before) is started again. On a loaded two-core
  // machine starting can take longer than 15 s.
  const ready = () => {
    if (wm.exitCode !== null || wm.signalCode !== null) { start(); return false; }
    const id = (/window id # (0x[0-9a-f]+)/.exec(x('-root', '_NET_SUPPORTING_WM_CHECK')) || [])[1];
    return !!id && /_NET_WM_NAME\(/.test(x('-id', id, '_NET_WM_NAME')) && /_NET_ACTIVE_WINDOW/.test(x('-root', '_NET_SUPPORTED'));
  };
  await waitFor(ready, { timeout: 60000, interval: 100, message: 'window manager ready' });
  await sleep(200);
  return { stop: () => { try { wm.kill(); } catch { /* gone */ } } };
}

// Asks the window manager to close a window with Alt+F4, as a user does. The window manager now
// and then misses a chord sent while it is busy, so the chord is sent again when the shell's output
// (output() returns it) shows no new close request for the window's label.
export async function closeByKeys(win, label, output) {
  const requests = () => output().split(`dovira-close ${label} `).length;
  const before = requests();
  for (let tries = 0; tries < 3; tries++) {
    try {
      xdotool('windowactivate', '--sync', win);
    } catch {
      // The window manager did not take the request this time (busy): asked again.
      await sleep(500);
      continue;
    }
    xdotool('key', 'alt+F4');
    if (await waitFor(() => requests() > before, { timeout: 20000 }).catch(() => false)) return;
  }
}

async function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => ok(port)); });
    s.on('error', fail);
  });
}

// A WebDriver session on the real shell: WebKitWebDriver starts build/dovira --automation (in cwd,
// when given).
export async function startSession({ env, args = [], binary = BINARY, cwd } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: env || process.env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let driverLog = '';
  driver.stdout.on('data', (d) => { driverLog += d; });
  driver.stderr.on('data', (d) => { driverLog += d; });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => {
    try { return (await fetch(base + '/status')).ok; } catch { return false; }
  }, { message: 'WebKitWebDriver' });
  const res = await fetch(base + '/session', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
      // Only a guard against a script that never answers: a page step on a loaded machine (a save and
      // a reopen, a whole reader) can take longer than the driver's usual 30 s.
      timeouts: { script: 300000 },
    } } }),
  });
  const body = await res.json();
  if (!res.ok) {
    driver.kill();
    throw new Error('session failed: ' + JSON.stringify(body) + '\n' + driverLog);
  }
  return new Session(base, body.value.sessionId, driver, () => driverLog);
}

export class Session {
  constructor(base, id, driver, log) {
    this.url = `${base}/session/${id}`;
    this.driver = driver;
    this.log = log;
  }

  // One driver command. A command the driver never answers fails after two minutes with its name,
  // instead of holding the test until the runner's own time-out.
  async cmd(method, path, body) {
    let res;
    try {
      res = await fetch(this.url + path, {
        method,
        headers: body ? { 'content-type': 'application/json' } : {},
        body: body ? JSON.stringify(body) : undefined,
        signal: AbortSignal.timeout(120000),
      });
    } catch (e) {
      throw new Error(`${method} ${path}: ${e.name === 'TimeoutError' ? 'no answer from the driver in 120 s' : e.message}`);
    }
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  navigate(url) { return this.cmd('POST', '/url', { url }); }
  currentUrl() { return this.cmd('GET', '/url'); }
  title() { return this.cmd('GET', '/title'); }
  // Runs a function body in the page; `arguments` holds args.
  exec(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }); }
  // Runs an async function body; return its value (the wrapper resolves it for WebDriver).
  execAsync(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: (e && e.message) || String(e) }));`;
    return this.cmd('POST', '/execute/async', { script, args }).then((r) => {
      if (!r.ok) throw new Error(r.e);
      return r.v;
    });
  }
  // Calls a shell command through the page's bridge; resolves to { ok, value } or { ok: false, error }.
  invoke(command, args) {
    return this.cmd('POST', '/execute/async', {
      script: `const done = arguments[2];
        window.__SHELL__.core.invoke(arguments[0], arguments[1])
          .then((v) => done({ ok: true, value: v instanceof Uint8Array ? Array.from(v) : v }),
                (e) => done({ ok: false, error: String(e) }));`,
      args: [command, args ?? {}],
    });
  }
  // The same with a raw body: bytes as an array of numbers, headers percent-encoded.
  invokeRaw(command, bytes, headers) {
    return this.cmd('POST', '/execute/async', {
      script: `const done = arguments[3];
        window.__SHELL__.core.invoke(arguments[0], new Uint8Array(arguments[1]), { headers: arguments[2] })
          .then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e) }));`,
      args: [command, bytes, headers],
    });
  }
  async waitReady(timeout = 120000) {
    await waitFor(() => this.exec('return window.__DOVIRA_READY === true').catch(() => false),
      { timeout, message: 'page readiness' });
  }
  async find(css) {
    const v = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return Object.values(v)[0];
  }
  click(el) { return this.cmd('POST', `/element/${el}/click`, {}); }
  type(el, text) { return this.cmd('POST', `/element/${el}/value`, { text }); }
  async screenshot() { return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64'); }
  // Ends the session and waits until the shell it started has gone, so a later start in the same
  // bus session is a first instance again.
  async close() {
    // The shell and everything below it: a web process hung in a loop can outlive its shell and
    // would keep a processor busy for the rest of the run.
    const below = (pid) => {
      try { return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean); } catch { return []; }
    };
    const children = below(this.driver.pid);
    for (let i = 0; i < children.length; i++) children.push(...below(children[i]));
    try { await this.cmd('DELETE', ''); } catch { /* already gone */ }
    this.driver.kill();
    const alive = (pid) => { try { process.kill(Number(pid), 0); return true; } catch { return false; } };
    const shells = () => children.filter(alive);
    const end = Date.now() + 5000;
    while (shells().length && Date.now() < end) await sleep(100);
    for (const pid of shells()) { try { process.kill(Number(pid), 'SIGKILL'); } catch { /* gone */ } }
  }
}
