// Shared set-up for page tests: a static server over the built assets on 127.0.0.1 and Debian's
// Chromium driven by playwright-core. Tests always load the built build/app/index.html.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join, resolve, extname, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadavg, cpus } from 'node:os';
import { chromium } from 'playwright-core';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

export { pauseClockAhead } from './clock.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const APP_DIR = process.env.DOVIRA_APP_DIR || join(ROOT, 'build', 'app');
// How long a page may take for anything a test waits for (its start-up, a file read, a dialog): the
// suite runs on shared machines where a loaded processor makes the page many times slower, and a
// wait that ends with its condition costs nothing extra on a quiet one.
export const PAGE_WAIT_MS = Number(process.env.DOVIRA_PAGE_WAIT_MS) || 180000;

// A time bound a reader must keep, stretched by how far other work loads the machine beyond its
// processors (one busy process per processor leaves the bound as it is).
export const loadBound = (ms) => ms * Math.max(1, loadavg()[0] / cpus().length);

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml' };

// Serves APP_DIR (and, under /fixtures/, tests/fixtures). Resolves to { url, close }.
export async function startServer() {
  if (!existsSync(join(APP_DIR, 'index.html'))) throw new Error(`no built page at ${APP_DIR}: run the build first`);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.startsWith('/fixtures/')
      ? join(ROOT, 'tests', path)
      : join(APP_DIR, path === '/' ? 'index.html' : path);
    if (!file.startsWith(ROOT) && !file.startsWith(APP_DIR)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

// Each new page of Chromium's headless mode also started a renderer for the browser's own address-bar
// pop-up (a web page of its own, built from a few hundred modules): about 1.5 s of processor time per
// test page, more than loading our page. None of it is ours, so the features that make it are off. The
// browser reads only the last --disable-features, so the list repeats the one playwright passes
// (playwright-core 1.61, pinned in package.json).
const PLAYWRIGHT_OFF = ['AvoidUnnecessaryBeforeUnloadCheckSync', 'BoundaryEventDispatchTracksNodeRemoval',
  'DestroyProfileOnBrowserClose', 'DialMediaRouteProvider', 'GlobalMediaControls', 'HttpsUpgrades',
  'LensOverlay', 'MediaRouter', 'PaintHolding', 'ThirdPartyStoragePartitioning', 'Translate',
  'AutoDeElevate', 'RenderDocument', 'OptimizationHints'];
const BROWSER_UI_OFF = ['WebUIOmniboxPopup', 'WebUIOmniboxFullPopup', 'WebUIOmniboxAimPopup',
  'PreloadTopChromeWebUI'];

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--disable-features=${[...PLAYWRIGHT_OFF, ...BROWSER_UI_OFF].join(',')}`],
  });
}

// Pages share one browser context per browser: a context of its own costs Chromium more processor
// time than loading the page itself, and most tests open several. Each page is loaded from an origin
// of its own (p1.localhost, p2.localhost, ... all served by the same server), so its web storage,
// permissions and windows of the same origin are still its own. A page that needs the context to
// itself (options.ownContext, options.context, options.before: playwright's fake clock is installed
// on the whole context) gets one. page.context() of a shared page answers the test's own part of
// the context: close() closes the test's pages, newPage() opens one more with the same set-up (load
// it from pageOrigin(page)).
const CONTEXT = { viewport: { width: 1280, height: 820 }, locale: 'id-ID', acceptDownloads: true };
const SHARED_PAGES = 40;
const shared = new WeakMap();
const WAIT_POLL_MS = 16;
let originCount = 0;

function sharedContext(browser) {
  let s = shared.get(browser);
  if (!s || s.served >= SHARED_PAGES) {
    const old = s;
    s = { served: 0, open: 0, context: browser.newContext(CONTEXT) };
    shared.set(browser, s);
    // A used-up context is closed once its last page is (its origins' storage goes with it).
    if (old) { old.retired = true; if (old.open === 0) old.context.then((c) => c.close()).catch(() => {}); }
  }
  s.served++;
  s.open++;
  return s;
}

// The origin a page was loaded from (to open another window of the same page).
export const pageOrigin = (page) => new URL(page.url()).origin;

// A fresh page on the built index.html, with web storage of its own.
// options.init: a function or script text run before the page's scripts (for example a __SHELL__
// test double); options.path: another asset than index.html; options.saveCheck: false for figures
// (otherwise each auto-save is compared with a full serialisation); options.before(page): run before
// the page loads (for example to install playwright's fake clock); options.ownContext: a browser
// context of its own.
export async function openPage(browser, baseUrl, options = {}) {
  const own = options.ownContext || options.context || options.before;
  const slot = own ? null : sharedContext(browser);
  const context = own
    ? await browser.newContext({ ...CONTEXT, ...(options.context || {}) })
    : await slot.context;
  // Set-up each of the test's pages gets before the page's scripts run.
  const prepare = async (page) => {
    // Every auto-save text is checked against a full serialisation (options.saveCheck false: not).
    if (options.saveCheck !== false) await page.addInitScript(() => { window.__DOVIRA_SAVE_CHECK = true; });
    if (options.init) await page.addInitScript(options.init, options.initArg);
    page.setDefaultTimeout(PAGE_WAIT_MS);
    // playwright checks a waited-for condition before every frame unless told an interval, and the
    // page then draws frame after frame for as long as the wait lasts: 0.18 s of processor time per
    // second of waiting against 0.08 s checked every 16 ms (bench/test-harness-cpu.mjs). A frame's
    // time apart, a wait still ends as soon as its condition holds; a wait that names its own
    // polling keeps it.
    const waitForFunction = page.waitForFunction.bind(page);
    page.waitForFunction = (fn, arg, opts) =>
      waitForFunction(fn, arg, opts?.polling === undefined ? { ...opts, polling: WAIT_POLL_MS } : opts);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    page.errors = errors;
    // File choosers are caught for the page's whole life. Catching starts a moment after the first
    // listener is added, so a listener added only around the click could miss a chooser opened at
    // once (it then closes unseen and the test waits in vain).
    page.on('filechooser', () => {});
    return page;
  };
  const page = await prepare(await context.newPage());
  let origin = baseUrl;
  if (slot) {
    origin = baseUrl.replace('//127.0.0.1:', `//p${++originCount}.localhost:`);
    const pages = [page];
    let closed = false;
    // The fake clock is the whole context's: a test that needs it opens its page with options.before.
    const adopt = (p) => {
      p.context = () => part;
      Object.defineProperty(p, 'clock', { get() { throw new Error('the fake clock needs a page of its own context: open it with options.before'); } });
      return p;
    };
    const part = new Proxy(context, {
      get(target, key) {
        if (key === 'close') {
          return async () => {
            if (closed) return;
            closed = true;
            await Promise.all(pages.map((p) => p.close().catch(() => {})));
            if (--slot.open === 0 && slot.retired) await context.close().catch(() => {});
          };
        }
        if (key === 'newPage') return async () => { const p = adopt(await prepare(await target.newPage())); pages.push(p); return p; };
        const v = Reflect.get(target, key);
        return typeof v === 'function' ? v.bind(target) : v;
      },
    });
    adopt(page);
  }
  if (options.before) await options.before(page);
  await page.goto(origin + '/' + (options.path || 'index.html'));
  if (options.waitReady !== false) await page.waitForFunction(() => window.__DOVIRA_READY === true, null, { timeout: PAGE_WAIT_MS });
  return page;
}

// Starts the server and the browser once for a test file and hands them over (set may be async,
// for example to open a shared page); closes both after. The answer holds them too, as server and
// browser, once the file's tests run.
export function useBrowser(set) {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await startServer();
    env.browser = await launchBrowser();
    if (set) await set(env.server, env.browser);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

// Registers one test per scenario of a table (test name -> async function of a page), each on a
// fresh page of its own, which must raise no error; the page is closed after. options.adapt turns
// the playwright page into what the scenarios take (the page itself by default), options.open gives
// openPage's options, options.prefix goes before each test name, options.env is a useBrowser answer
// to share (a new server and browser otherwise). Answers the env, for the file's other tests.
export function chromiumScenarios(scenarios, options = {}) {
  const { adapt = (page) => page, open = {}, prefix = '' } = options;
  const env = options.env || useBrowser();
  for (const [name, run] of Object.entries(scenarios)) {
    if (typeof run !== 'function') continue;
    test(prefix + name, async () => {
      const page = await openPage(env.browser, env.server.url, open);
      try {
        await run(adapt(page));
        assert.deepEqual(page.errors.map(String), []);
      } finally {
        await page.context().close();
      }
    });
  }
  return env;
}

// The page-like object that scenarios shared with WebKitGTK runs are written against (the WebKitGTK
// side is tests/e2e/webkit-page.mjs), over a playwright page.
export function chromiumPage(page) {
  return {
    run: (fn, arg) => page.evaluate(fn, arg),
    click: (css) => page.click(css),
    type: (text) => page.keyboard.type(text),
    press: (chord) => page.keyboard.press(chord),
    mouse: page.mouse,
    keyboard: page.keyboard,
    wait: (ms) => page.waitForTimeout(ms),
    waitForSelector: (css) => page.waitForSelector(css),
    waitForFunction: (fn, arg, opts) => page.waitForFunction(fn, arg, opts),
    fill: (css, v) => page.fill(css, v),
    selectOption: (css, v) => page.selectOption(css, v),
    reload: async () => {
      await page.reload();
      await page.waitForFunction(() => window.__DOVIRA_READY === true, null, { timeout: PAGE_WAIT_MS });
    },
  };
}
