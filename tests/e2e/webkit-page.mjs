// A page-like object over a WebDriver session on the real shell, so that the page scenarios written
// for Chromium run unchanged in WebKitGTK. It offers the subset of playwright's Page the scenarios
// use (evaluate, click, $, mouse, keyboard, waitForFunction) and the short form (run, click, type,
// press, wait, reload).
import { test, before, after } from 'node:test';
import { sleep, waitFor, startSession, freshHome, startWindowManager } from './driver.mjs';

const KEYS = {
  Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Meta: '\uE03D', Enter: '\uE007', Tab: '\uE004',
  Backspace: '\uE003', Delete: '\uE017', Escape: '\uE00C', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015', Home: '\uE011', End: '\uE010', PageUp: '\uE00E',
  PageDown: '\uE00F', Space: ' ', Insert: '\uE016',
  F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036', F7: '\uE037',
  F8: '\uE038', F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C',
};
const keyValue = (name) => KEYS[name] ?? (name.length === 1 ? name : (() => { throw new Error('unknown key ' + name); })());

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// Runs step again (a few times) while it fails because the page replaced an element under it.
async function againIfStale(step) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await step();
    } catch (e) {
      if (attempt >= 4 || !/stale element/.test(e.message)) throw e;
      await sleep(100);
    }
  }
}

export class ElementHandle {
  constructor(page, id) { this.page = page; this.id = id; }
  ref() { return { [ELEMENT_KEY]: this.id }; }
  click() { return this.page.clickHandle(this); }
  // The element's box relative to the viewport, as playwright gives it.
  boundingBox() {
    return this.page.s.exec('const r = arguments[0].getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };', [this.ref()]);
  }
  evaluate(fn, arg) {
    return this.page.s.exec(`return (${fn.toString()})(arguments[0], arguments[1]);`, [this.ref(), arg ?? null]);
  }
}

export class WebKitPage {
  constructor(session, url = 'dovira://localhost/boot.html') {
    this.s = session;
    this.url = url;
    this.pointer = { x: 0, y: 0 };
    const self = this;
    this.mouse = {
      move: (x, y) => self.#pointer([{ type: 'pointerMove', duration: 0, x: Math.round(x), y: Math.round(y), origin: 'viewport' }], x, y),
      down: () => self.#pointer([{ type: 'pointerDown', button: 0 }]),
      up: () => self.#pointer([{ type: 'pointerUp', button: 0 }]),
      click: async (x, y, opts = {}) => {
        const n = opts.clickCount || 1;
        const seq = [{ type: 'pointerMove', duration: 0, x: Math.round(x), y: Math.round(y), origin: 'viewport' }];
        for (let i = 0; i < n; i++) seq.push({ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 });
        await self.#pointer(seq, x, y);
      },
      dblclick: (x, y) => self.mouse.click(x, y, { clickCount: 2 }),
    };
    this.keyboard = {
      type: (text) => self.type(text),
      press: (chord) => self.press(chord),
      down: (key) => self.#keys([{ type: 'keyDown', value: keyValue(key) }]),
      up: (key) => self.#keys([{ type: 'keyUp', value: keyValue(key) }]),
    };
  }

  async open() {
    await this.s.navigate(this.url);
    await this.s.waitReady();
    return this;
  }

  async #pointer(actions, x, y) {
    if (x !== undefined) this.pointer = { x, y };
    const presses = actions.filter((a) => a.type === 'pointerDown' || a.type === 'pointerUp').length;
    await this.#arrived('mouse', presses, () =>
      this.s.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] }));
  }

  async #keys(actions) {
    await this.#arrived('key', actions.length, () => this.s.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'kbd', actions }] }));
  }

  // Under load the driver can answer an input before the page has handled it (it stops waiting
  // when the view is not busy with the events yet), and the next read would see the page from
  // before the click or key. So the presses and releases that reach the page are counted, and
  // an input is over once all of its own have arrived. A navigation ends the wait; input that
  // never reaches the page (another window has the focus) only costs the time-out, which allows
  // for a page kept waiting many seconds by a loaded machine.
  async #arrived(kind, count, send) {
    const seen = () => this.s.exec(`let c = window.__wkInput;
      if (!c) {
        c = window.__wkInput = { mouse: 0, key: 0 };
        for (const t of ['pointerdown', 'pointerup']) addEventListener(t, () => { c.mouse++; }, true);
        for (const t of ['keydown', 'keyup']) addEventListener(t, () => { c.key++; }, true);
      }
      return c[arguments[0]];`, [kind]).catch(() => null);
    const before = count ? await seen() : null;
    await send();
    if (before === null) return;
    await waitFor(async () => {
      const now = await seen();
      return now === null || now < before || now >= before + count;
    }, { timeout: 30000, interval: 20, message: 'input reaching the page' }).catch((e) => {
      if (process.env.DOVIRA_TRACE_INPUT) console.error(`${e.message}: ${kind} x${count}`);
    });
  }

  // Runs fn(arg) in the page and resolves its (awaited) JSON-able result.
  async evaluate(fn, arg) {
    const src = typeof fn === 'function' ? fn.toString() : `() => (${fn})`;
    const r = await this.s.cmd('POST', '/execute/async', {
      script: `const done = arguments[1];
        try {
          Promise.resolve((${src})(arguments[0])).then(
            (v) => done({ ok: true, v: v === undefined ? null : v }),
            (e) => done({ ok: false, e: String((e && e.stack) || e) }));
        } catch (e) { done({ ok: false, e: String((e && e.stack) || e) }); }`,
      args: [arg === undefined ? null : arg],
    });
    if (!r.ok) throw new Error('in page: ' + r.e);
    return r.v;
  }
  run(fn, arg) { return this.evaluate(fn, arg); }

  // The first element a selector names, as a handle. Playwright's :text-is("…") and :has-text("…")
  // are understood anywhere, also inside :has(…): matching elements are marked for one query.
  // When the page replaces the element while the driver makes a handle of it, the query runs again.
  $(css) {
    return againIfStale(() => this.#query(css));
  }

  async #query(css) {
    const ref = await this.s.exec(`const marks = [];
      const sel = arguments[0].replace(/:(text-is|has-text)\\("((?:[^"\\\\]|\\\\.)*)"\\)/g, (all, kind, raw) => {
        const text = raw.replace(/\\\\(.)/g, '$1');
        const n = marks.length;
        for (const el of document.querySelectorAll('*')) {
          const t = el.textContent.trim();
          if (kind === 'text-is' ? t === text : t.includes(text)) { el.setAttribute('data-wk-mark-' + n, ''); marks.push(el); }
        }
        if (marks.length === n) marks.push(null);
        return '[data-wk-mark-' + n + ']';
      });
      try { return document.querySelector(sel); }
      finally { for (const el of document.querySelectorAll('*')) for (const a of [...el.attributes]) if (a.name.startsWith('data-wk-mark-')) el.removeAttribute(a.name); }`, [css]);
    return ref ? new ElementHandle(this, ref[ELEMENT_KEY]) : null;
  }

  // Replaces a field's value the way playwright's fill does: focus, then one input event with the
  // whole text (typing key by key through the driver can drop characters under load).
  async fill(css, value) {
    const el = await waitFor(() => this.$(css), { message: css });
    await this.s.exec(`const el = arguments[0]; el.focus();
      if (el.isContentEditable) el.textContent = arguments[1]; else el.value = arguments[1];
      el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: arguments[1] }));
      el.dispatchEvent(new Event('change', { bubbles: true }));`, [el.ref(), String(value)]);
  }

  // Chooses an option of a select by value and reports it as the user's change.
  async selectOption(css, value) {
    const el = await waitFor(() => this.$(css), { message: css });
    await this.s.exec(`const el = arguments[0]; el.value = arguments[1];
      el.dispatchEvent(new Event('input', { bubbles: true })); el.dispatchEvent(new Event('change', { bubbles: true }));`,
    [el.ref(), String(value)]);
    return [String(value)];
  }

  async waitForSelector(css, { state = 'visible', timeout = 120000 } = {}) {
    const gone = state === 'hidden' || state === 'detached';
    return waitFor(async () => { const el = await this.$(css); return gone ? !el : el; }, { timeout, message: css });
  }

  // Clicks the element a selector names; when the page redraws it between finding and clicking
  // (a stale element), the selector is looked up again.
  click(css) {
    return againIfStale(async () => this.clickHandle(await waitFor(() => this.$(css), { message: css })));
  }

  // A click at the centre of the element's visible part, scrolled into view first, sent as pointer
  // actions. The driver's own element click is not used: under load it now and then never
  // answered (it waits for the view to report the events handled) or failed without a reason.
  // The point is taken once the element sits still for two frames and is the one hit there (a
  // bar the page draws in its next frame can still push it down).
  async clickHandle(el) {
    const at = await this.s.execAsync(`const el = args[0];
      const frame = () => new Promise((ok) => {
        if (document.hidden) setTimeout(ok, 50); else requestAnimationFrame(() => ok());
      });
      let at = null;
      let last = '';
      for (let tries = 0; tries < 20; tries++) {
        await frame();
        if (!el.isConnected) throw new Error('stale element: it left the page');
        el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        const r = [...el.getClientRects()].find((q) => q.width > 0 && q.height > 0) || el.getBoundingClientRect();
        const x0 = Math.max(r.left, 0), x1 = Math.min(r.right, innerWidth);
        const y0 = Math.max(r.top, 0), y1 = Math.min(r.bottom, innerHeight);
        if (x1 <= x0 || y1 <= y0) continue;
        at = { x: Math.floor((x0 + x1) / 2), y: Math.floor((y0 + y1) / 2) };
        const hit = document.elementFromPoint(at.x, at.y);
        const here = at.x + ',' + at.y;
        if (hit && (hit === el || el.contains(hit)) && here === last) break;
        last = here;
      }
      return at;`, [el.ref()]);
    if (!at) throw new Error('element not interactable: it has no visible part');
    await this.mouse.click(at.x, at.y);
  }

  async type(text) {
    const actions = [];
    for (const ch of text) {
      const v = ch === '\n' ? KEYS.Enter : ch;
      actions.push({ type: 'keyDown', value: v }, { type: 'keyUp', value: v });
    }
    await this.#keys(actions);
  }

  async press(chord) {
    const keys = chord.split('+').map((k) => keyValue(k === '' ? '+' : k));
    const actions = keys.map((v) => ({ type: 'keyDown', value: v }));
    for (const v of [...keys].reverse()) actions.push({ type: 'keyUp', value: v });
    await this.#keys(actions);
  }

  wait(ms) { return sleep(ms); }
  waitForTimeout(ms) { return sleep(ms); }

  async waitForFunction(fn, arg, { timeout = 120000 } = {}) {
    await waitFor(() => this.evaluate(fn, arg).catch(() => false), { timeout, message: 'page condition' });
  }

  async reload() {
    await this.s.navigate(this.url);
    await this.s.waitReady();
  }
}

// Registers one test per scenario function, all in one session of the real shell; each scenario
// starts from a reloaded page. options.skipIf(page) may answer a reason to skip them all (a feature
// this shell does not offer yet); options.env: more environment for the shell;
// options.windowManager: run a window manager (for scenarios that answer the shell's GTK dialogs).
export function webkitScenarios(scenarios, options = {}) {
  let session;
  let page;
  let wm;
  let skip = null;
  before(async () => {
    const { env } = freshHome(options.env);
    if (options.windowManager) wm = await startWindowManager(env);
    session = await startSession({ env });
    page = await new WebKitPage(session).open();
    if (options.skipIf) skip = await options.skipIf(page);
  });
  after(async () => { await session?.close(); wm?.stop(); });
  for (const [name, scenario] of Object.entries(scenarios)) {
    if (typeof scenario !== 'function') continue;
    test(`WebKitGTK: ${name}`, async (t) => {
      if (skip) { t.skip(skip); return; }
      await page.reload();
      await scenario(page);
    });
  }
}
