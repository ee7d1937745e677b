#!/usr/bin/env node
// Runs the document editor scenarios in WebKitGTK: WebKitWebDriver drives a WebKitGTK browser
// (by default Debian's MiniBrowser; DOVIRA_WEBKIT_BINARY and DOVIRA_WEBKIT_ARGS choose another,
// such as the shell with --automation; with DOVIRA_WEBKIT_OWN_PAGE=1 the browser's own page is used
// instead of the built page served here). Run under a display and a session bus:
//   dbus-run-session -- xvfb-run -a node tests/page/docs-webkit.mjs [scenario name filter]
// Needs the built page: node app/build.mjs build/app
import { spawn } from 'node:child_process';
import { startServer } from './harness.mjs';
import { DOC_SCENARIOS } from './docs-scenarios.mjs';

const BINARY = process.env.DOVIRA_WEBKIT_BINARY || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const ARGS = process.env.DOVIRA_WEBKIT_ARGS ? process.env.DOVIRA_WEBKIT_ARGS.split(' ') : ['--automation'];
const PORT = 4400 + Math.floor(Math.random() * 500);
const KEYS = { Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004' };

async function wd(method, path, body) {
  let res;
  try {
    res = await fetch(`http://127.0.0.1:${PORT}${path}`, {
      method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60000),
    });
  } catch (e) {
    throw new Error(`${method} ${path}${body && body.script ? ' ' + body.script.slice(0, 200) : ''}: ${e.message}`);
  }
  const json = await res.json();
  if (json.value && json.value.error) throw new Error(`${path}: ${json.value.error}: ${json.value.message}`);
  return json.value;
}

// A page-like object over one WebDriver session (see docs-scenarios.mjs).
function adapt(sid) {
  const s = (p) => `/session/${sid}${p}`;
  const el = async (css) => Object.values(await wd('POST', s('/element'), { using: 'css selector', value: css }))[0];
  const keys = (chord) => {
    const parts = chord.split('+').map((k) => KEYS[k] || k);
    return [...parts.map((k) => ({ type: 'keyDown', value: k })), ...parts.reverse().map((k) => ({ type: 'keyUp', value: k }))];
  };
  const p = {
    async run(fn, arg) {
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0])).then(
          (v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.stack || e) }));`;
      const r = await wd('POST', s('/execute/async'), { script, args: [arg === undefined ? null : arg] });
      if (r && r.err) throw new Error('in page: ' + r.err);
      return r ? r.ok : r;
    },
    async click(css) { await wd('POST', s(`/element/${await el(css)}/click`), {}); },
    async type(text) {
      const active = Object.values(await wd('GET', s('/element/active')))[0];
      await wd('POST', s(`/element/${active}/value`), { text });
    },
    async press(chord) {
      await wd('POST', s('/actions'), { actions: [{ type: 'key', id: 'kb', actions: keys(chord) }] });
    },
    wait: (ms) => new Promise((ok) => setTimeout(ok, ms)),
    async reload() {
      await wd('POST', s('/refresh'), {});
      await p.ready();
    },
    async ready() {
      for (let i = 0; i < 150; i++) {
        if (await wd('POST', s('/execute/sync'), { script: 'return window.__DOVIRA_READY === true', args: [] })) return;
        await p.wait(100);
      }
      throw new Error('page not ready');
    },
  };
  return p;
}

const filter = process.argv[2] || '';
const server = await startServer();
const driver = spawn('WebKitWebDriver', [`--port=${PORT}`], { stdio: 'ignore' });
let failed = 0;
try {
  for (let i = 0; i < 50; i++) {
    try { await wd('GET', '/status'); break; } catch { await new Promise((ok) => setTimeout(ok, 100)); }
  }
  for (const [name, run] of Object.entries(DOC_SCENARIOS)) {
    if (!name.includes(filter)) continue;
    const { sessionId } = await wd('POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: BINARY, args: ARGS } } } });
    try {
      const p = adapt(sessionId);
      if (!process.env.DOVIRA_WEBKIT_OWN_PAGE) await wd('POST', `/session/${sessionId}/url`, { url: server.url + '/index.html' });
      await p.ready();
      await run(p);
      console.log('ok -', name);
    } catch (e) {
      failed++;
      console.log('not ok -', name, '\n  ', String(e && e.stack || e).split('\n').slice(0, 8).join('\n   '));
    } finally {
      await wd('DELETE', `/session/${sessionId}`).catch(() => {});
    }
  }
} finally {
  driver.kill();
  await server.close();
}
console.log(failed ? `${failed} failed` : 'all passed');
process.exitCode = failed ? 1 : 0;
