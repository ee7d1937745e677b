// A small page-like object over WebDriver (WebKitWebDriver driving WebKitGTK's MiniBrowser), with
// the subset of the page API the slide scenarios use, so they run unchanged in WebKitGTK.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';

export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
export const webkitAvailable = () => existsSync('/usr/bin/WebKitWebDriver') && existsSync(MINIBROWSER) &&
  existsSync('/usr/bin/xvfb-run') && existsSync('/usr/bin/dbus-run-session');

const KEYS = { Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004',
  Delete: '\uE017', Backspace: '\uE003', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', F5: '\uE035', Home: '\uE011', End: '\uE010' };
const keyOf = (k) => KEYS[k] || (k.length === 1 ? k : (() => { throw new Error('unknown key ' + k); })());

const freePort = () => new Promise((ok) => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => ok(port)); });
});
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Starts WebKitWebDriver on its own virtual display and session bus.
export async function startDriver() {
  const port = await freePort();
  const proc = spawn('dbus-run-session', ['--', 'xvfb-run', '-a', '/usr/bin/WebKitWebDriver', '--port=' + port],
    { detached: true, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try { if ((await fetch(base + '/status')).ok) break; } catch { /* not yet */ }
    await sleep(100);
  }
  return { base, stop: () => { try { process.kill(-proc.pid, 'SIGTERM'); } catch { /* gone */ } } };
}

async function call(base, method, path, body, ms = 40000) {
  let r;
  try {
    r = await fetch(base + path, { method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(ms) });
  } catch (e) {
    throw new Error(`${method} ${path}: ${e.message}`);
  }
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${path}: ${j.value && (j.value.message || j.value.error)}`);
  return j.value;
}

// A page-like object on a new MiniBrowser window showing url.
export async function openWebKitPage(driver, url) {
  // Now and then a new MiniBrowser stalls while starting; another attempt gets a working one.
  let sess;
  for (let i = 0; !sess; i++) {
    try {
      sess = await call(driver.base, 'POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } } }, 15000);
    } catch (e) {
      if (i >= 2) throw e;
    }
  }
  const S = `/session/${sess.sessionId}`;
  const wd = (m, p, b) => call(driver.base, m, S + p, b);
  await wd('POST', '/window/rect', { width: 1280, height: 900 });
  const held = new Set();
  // The automation layer now and then answers an input action with "unknown error" while the page
  // is busy; the action is sent once more.
  const actions = async (list) => {
    try {
      return await wd('POST', '/actions', { actions: list });
    } catch (e) {
      if (!/unknown error/.test(e.message)) throw e;
      await sleep(200);
      return wd('POST', '/actions', { actions: list });
    }
  };
  const pointer = (steps) => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }]);
  const keys = (steps) => actions([{ type: 'key', id: 'kbd', actions: steps }]);
  let last = { x: 0, y: 0 };
  const evaluate = async (fn, arg) => {
    const src = typeof fn === 'function' ? `return (${fn})(arguments[0]);` : `return (${fn});`;
    return wd('POST', '/execute/sync', { script: src, args: [arg === undefined ? null : arg] });
  };
  const center = async (sel) => {
    for (let i = 0; i < 100; i++) {
      const r = await evaluate((s) => {
        const e = document.querySelector(s);
        if (!e) return null;
        const b = e.getBoundingClientRect();
        return b.width || b.height ? { x: b.left + b.width / 2, y: b.top + b.height / 2, w: b.width, h: b.height, l: b.left, t: b.top } : null;
      }, css(sel));
      if (r) return r;
      await sleep(100);
    }
    throw new Error('no element ' + sel);
  };
  const mouse = {
    move: async (x, y) => { last = { x: Math.round(x), y: Math.round(y) }; await pointer([{ type: 'pointerMove', duration: 0, x: last.x, y: last.y, origin: 'viewport' }]); },
    down: async (o = {}) => pointer([{ type: 'pointerDown', button: o.button === 'right' ? 2 : 0 }]),
    up: async (o = {}) => pointer([{ type: 'pointerUp', button: o.button === 'right' ? 2 : 0 }]),
    click: async (x, y, o = {}) => {
      const b = o.button === 'right' ? 2 : 0;
      last = { x: Math.round(x), y: Math.round(y) };
      await pointer([{ type: 'pointerMove', duration: 0, x: last.x, y: last.y, origin: 'viewport' }, { type: 'pointerDown', button: b }, { type: 'pointerUp', button: b }]);
    },
    dblclick: async (x, y) => {
      last = { x: Math.round(x), y: Math.round(y) };
      await pointer([{ type: 'pointerMove', duration: 0, x: last.x, y: last.y, origin: 'viewport' },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
    },
  };
  const keyboard = {
    down: async (k) => { held.add(k); await keys([{ type: 'keyDown', value: keyOf(k) }]); },
    up: async (k) => { held.delete(k); await keys([{ type: 'keyUp', value: keyOf(k) }]); },
    press: async (combo) => {
      const parts = combo.split('+').map((p) => (p === '' ? '+' : p));
      const ks = parts.map((p) => keyOf(p.length === 1 && parts.length > 1 && /[A-Z]/.test(p) ? p.toLowerCase() : p));
      await keys([...ks.map((v) => ({ type: 'keyDown', value: v })), ...ks.reverse().map((v) => ({ type: 'keyUp', value: v }))]);
    },
    type: async (text) => keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
  };
  // Playwright-style selectors used by the scenarios, turned into CSS where possible.
  function css(sel) {
    return sel.replace(/:text-is\("([^"]*)"\)/g, (m, t) => `[data-wd-text="${t}"]`)
      .replace(/:has-text\("([^"]*)"\)/g, (m, t) => `[data-wd-has="${t}"]`);
  }
  // Marks elements with their text so the CSS above can find them.
  const markText = () => evaluate(() => {
    document.querySelectorAll('.menu .ml, #mb-deck .mb, .dlg .btn').forEach((e) => {
      e.dataset.wdText = e.textContent.trim();
      e.dataset.wdHas = e.textContent.trim();
    });
  });
  const page = {
    errors: [],
    evaluate,
    mouse,
    keyboard,
    async waitForFunction(fn, arg, o = {}) {
      const until = Date.now() + (o.timeout || 15000);
      while (Date.now() < until) {
        if (await evaluate(fn, arg)) return;
        await sleep(50);
      }
      throw new Error('waitForFunction timed out: ' + fn);
    },
    async waitForSelector(sel, o = {}) {
      const until = Date.now() + 15000;
      while (Date.now() < until) {
        await markText();
        const n = await evaluate((s) => !!document.querySelector(s), css(sel));
        if (o.state === 'detached' ? !n : n) return;
        await sleep(50);
      }
      throw new Error('waitForSelector timed out: ' + sel);
    },
    async click(sel, o = {}) {
      await page.waitForSelector(hasFix(sel));
      const c = await center(hasFix(sel));
      await mouse.click(c.x, c.y, o);
      await sleep(30);
    },
    async $(sel) {
      const c = await center(sel);
      return { boundingBox: async () => ({ x: c.l, y: c.t, width: c.w, height: c.h }) };
    },
    $eval: (sel, fn) => evaluate(`(${fn})(document.querySelector(${JSON.stringify(sel)}))`),
    textContent: (sel) => evaluate((s) => document.querySelector(s).textContent, sel),
    selectOption: (sel, v) => evaluate(([s, v]) => { const e = document.querySelector(s); e.value = v; e.dispatchEvent(new Event('change', { bubbles: true })); }, [sel, v]),
    fill: (sel, v) => evaluate(([s, v]) => { const e = document.querySelector(s); e.value = v; e.dispatchEvent(new Event('input', { bubbles: true })); }, [sel, v]),
    check: (sel) => evaluate((s) => { const e = document.querySelector(s); e.checked = true; e.dispatchEvent(new Event('change', { bubbles: true })); }, sel),
    uncheck: (sel) => evaluate((s) => { const e = document.querySelector(s); e.checked = false; e.dispatchEvent(new Event('change', { bubbles: true })); }, sel),
    async reload() { await wd('POST', '/refresh', {}); },
    async goto(u) { await wd('POST', '/url', { url: u }); },
    async close() { await call(driver.base, 'DELETE', S); },
  };
  // `.x:has(.ml:text-is("t"))` becomes `.x [data-wd-text="t"]`'s closest menu item.
  function hasFix(sel) {
    return sel.replace(/\.mi:has\(\.ml:text-is\("([^"]*)"\)\)/, (m, t) => `.mi .ml[data-wd-text="${t}"]`);
  }
  await page.goto(url);
  await page.waitForFunction(() => window.__DOVIRA_READY === true);
  return page;
}
