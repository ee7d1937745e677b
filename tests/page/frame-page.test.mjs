// The frame of the built page: skeleton, themes before the first paint, the colour fallback for
// engines without light-dark(), and outside text kept out of markup.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import XLSX from 'xlsx';
import { openPage, APP_DIR, useBrowser, PAGE_WAIT_MS } from './harness.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const bg = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
// Waits for the body to take the colour (a theme switch rewrites the style text first).
const bgIs = async (page, want) => {
  await page.waitForFunction((w) => getComputedStyle(document.body).backgroundColor === w, want).catch(() => {});
  assert.equal(await bg(page), want);
};
const LIGHT_BG = 'rgb(236, 234, 230)';
const DARK_BG = 'rgb(22, 23, 26)';

test('skeleton: head order, regions and ids the code looks up, home view at start', async () => {
  const page = await openPage(browser, server.url);
  const r = await page.evaluate(() => {
    const head = [...document.head.children].map((e) => e.tagName + (e.id ? '#' + e.id : ''));
    const ids = ['ftabs', 'home', 'nview', 'app-doc', 'app-sheet', 'app-deck', 'stL', 'stR', 'show', 'showTop', 'showSlide',
      'showPv', 'showTm', 'showNx', 'showNt', 'showInk', 'showBlank', 'showN', 'showX', 'toast', 'printArea', 'frzStyle', 'hidStyle',
      'fileIn', 'imgIn', 'bHome', 'fname', 'bClose', 'bNew', 'bNewH', 'bOpen', 'bQSave', 'bSave', 'langs', 'bMore', 'hNav', 'hOpen',
      'hQuick', 'hSample', 'hRecentRow', 'recent', 'mb-doc', 'mb-sheet', 'mb-deck', 'tb-doc', 'tb-sheet', 'tb-deck', 'page', 'grid',
      'gridwrap', 'cellEd', 'fInput', 'cellName', 'sheetTabs', 'thumbs', 'stage', 'notes', 'findbar', 'sfind', 'dZoom', 'sNf', 'tblTools'];
    const visible = (sel) => { const e = document.querySelector(sel); return !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden'; };
    return {
      lang: document.documentElement.lang, head,
      missing: ids.filter((id) => !document.getElementById(id)),
      app: document.body.dataset.app, onhome: document.body.classList.contains('onhome'),
      on: [...document.querySelectorAll('.app.on')].map((e) => e.id),
      title: document.title, stR: document.getElementById('stR').textContent, stL: document.getElementById('stL').textContent,
      shown: ['#home', '#bNewH', '.brand .logo'].map(visible), hiddenOnHome: ['#bQSave', '#bClose', '#fname', '#bSave', '#bNew', '#bHome', '#ftabs', '#app-doc'].map(visible),
      hlogo: document.querySelector('.hlogo').src.startsWith('data:image/png;base64,'),
      logo: [document.querySelector('.brand .logo').naturalWidth, document.querySelector('.brand .logo').naturalHeight],
      tablist: [document.getElementById('ftabs').getAttribute('role'), document.getElementById('ftabs').getAttribute('aria-label')],
      toastRole: document.getElementById('toast').getAttribute('role'),
      zoom: document.getElementById('dZoom').value, showX: document.getElementById('showX').textContent,
    };
  });
  assert.equal(r.lang, 'id');
  assert.deepEqual(r.head.slice(0, 6), ['SCRIPT', 'SCRIPT', 'META', 'META', 'TITLE', 'STYLE']);
  assert.equal(r.head[6], 'STYLE#pageStyle');
  assert.deepEqual(r.missing, []);
  assert.equal(r.app, 'doc');
  assert.equal(r.onhome, true);
  assert.deepEqual(r.on, ['app-doc']);
  assert.equal(r.title, 'Dovira');
  assert.equal(r.stR, 'Disimpan otomatis di perangkat ini');
  assert.equal(r.stL, 'Beranda');
  assert.deepEqual(r.shown, [true, true, true]);
  assert.deepEqual(r.hiddenOnHome, [false, false, false, false, false, false, false, false]);
  assert.equal(r.hlogo, true);
  assert.deepEqual(r.logo, [64, 64]);
  assert.deepEqual(r.tablist, ['tablist', 'Berkas terbuka']);
  assert.equal(r.toastRole, 'status');
  assert.equal(r.zoom, '1');
  assert.equal(r.showX, 'Esc · Keluar');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// What the engine paints while it is still parsing the markup, before any script has run, is the
// home view: never an empty editor that the start-up then swaps for the home view.
test('before any script runs, the markup already shows the home view and no editor', async () => {
  const page = await openPage(browser, server.url, { context: { javaScriptEnabled: false }, waitReady: false });
  const r = await page.evaluate(() => {
    const visible = (sel) => { const e = document.querySelector(sel); return !!e && e.getClientRects().length > 0; };
    return { home: visible('#home'), editors: ['#app-doc', '#app-sheet', '#app-deck', '#page', '#bQSave', '#fname'].filter(visible) };
  });
  assert.equal(r.home, true);
  assert.deepEqual(r.editors, []);
  await page.context().close();
});

test('the charset declaration lies within the first kilobyte, after the two pre-scripts', () => {
  const bytes = readFileSync(join(APP_DIR, 'index.html'));
  const at = bytes.indexOf('<meta charset="utf-8">');
  assert.ok(at > 0 && at + 22 <= 1024, 'meta charset ends at byte ' + (at + 22));
  assert.equal(bytes.subarray(0, at).toString('latin1').split('<script>').length - 1, 2);
  assert.ok(bytes.subarray(0, 1024).every((b) => b < 0x80), 'the first kilobyte is ASCII');
});

test('accent follows the app; an app area shows when the home view is left', async () => {
  const page = await openPage(browser, server.url);
  const acc = await page.evaluate(() => ['doc', 'sheet', 'deck'].map((a) => {
    document.body.classList.remove('onhome');
    document.body.dataset.app = a;
    return getComputedStyle(document.querySelector('header.top')).backgroundColor;
  }));
  assert.deepEqual(acc, ['rgb(47, 94, 196)', 'rgb(27, 122, 75)', 'rgb(194, 78, 40)']);
  const shown = await page.evaluate(() => { document.body.classList.remove('onhome'); return [document.getElementById('app-doc').getClientRects().length > 0, document.getElementById('home').getClientRects().length > 0, document.getElementById('ftabs').getClientRects().length > 0]; });
  assert.deepEqual(shown, [true, false, true]);
  await page.context().close();
});

test('theme: stored choice is on the root before the style sheet exists', async () => {
  const cases = [
    { stored: 'dark', attr: 'dark', bg: DARK_BG },
    { stored: 'light', attr: 'light', bg: LIGHT_BG },
    { stored: null, attr: 'light', bg: LIGHT_BG },
    { stored: 'auto', attr: null, bg: DARK_BG, scheme: 'dark' },
    { stored: 'auto', attr: null, bg: LIGHT_BG, scheme: 'light' },
  ];
  for (const c of cases) {
    const page = await openPage(browser, server.url, {
      context: { colorScheme: c.scheme || 'light' },
      initArg: c.stored,
      init: (stored) => {
        if (stored !== null && location.pathname.endsWith('index.html') && !sessionStorage.getItem('seeded')) {
          localStorage.setItem('dvr-theme', stored);
        }
        // Record the root's theme at the moment the first style element is parsed.
        new MutationObserver((list, obs) => {
          for (const m of list) for (const n of m.addedNodes) {
            if (n.tagName === 'STYLE' && window.__themeAtStyle === undefined) {
              window.__themeAtStyle = document.documentElement.getAttribute('data-theme');
              obs.disconnect();
            }
          }
        }).observe(document, { childList: true, subtree: true });
      },
    });
    assert.equal(await page.evaluate(() => window.__themeAtStyle), c.attr, JSON.stringify(c));
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), c.attr);
    assert.equal(await bg(page), c.bg, JSON.stringify(c));
    assert.equal(await page.evaluate(() => getTheme()), c.stored || 'light');
    await page.context().close();
  }
});

test('theme: unreadable storage leaves the page light and applyTheme still switches', async () => {
  const page = await openPage(browser, server.url, {
    context: { colorScheme: 'dark' },
    init: () => {
      Object.defineProperty(window, 'localStorage', { get() { throw new Error('denied'); } });
    },
  });
  assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
  assert.equal(await bg(page), LIGHT_BG);
  assert.equal(await page.evaluate(() => getTheme()), 'light');
  await page.evaluate(() => applyTheme('dark'));
  assert.equal(await bg(page), DARK_BG);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('theme dialog applies at once and stays open; auto removes the attribute', async () => {
  const page = await openPage(browser, server.url, { context: { colorScheme: 'dark' } });
  await page.evaluate(() => { window.__thr = undefined; themeDlg().then((r) => { window.__thr = r; }); });
  await page.waitForSelector('.dlg input[value=dark]');
  const r = await page.evaluate(() => ({ title: document.querySelector('.dlg h3').textContent, ok: !!document.querySelector('.dlg [data-r=ok]'),
    cancel: document.querySelector('.dlg [data-r=no]').textContent, labels: [...document.querySelectorAll('.thopt')].map((l) => l.textContent),
    checked: document.querySelector('.dlg input:checked').value }));
  assert.deepEqual(r, { title: 'Tampilan aplikasi', ok: false, cancel: 'Tutup', labels: ['Terang', 'Gelap', 'Ikut sistem'], checked: 'light' });
  await page.click('.dlg input[value=dark]');
  assert.equal(await bg(page), DARK_BG);
  assert.equal(await page.evaluate(() => [localStorage.getItem('dvr-theme'), !!document.querySelector('.dlg')]).then((x) => x.join()), 'dark,true');
  await page.click('.dlg input[value=auto]');
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-theme')), false);
  assert.equal(await bg(page), DARK_BG, 'auto follows the dark desktop');
  await page.click('.dlg [data-r=no]');
  await page.waitForFunction(() => window.__thr !== undefined);
  await page.context().close();
});

test('colour fallback: without light-dark() the tokens are rewritten and follow theme switches', async () => {
  const page = await openPage(browser, server.url, {
    init: () => {
      const real = CSS.supports.bind(CSS);
      CSS.supports = (a, b) => (String(a).includes('light-dark') || String(b).includes('light-dark') ? false : real(a, b));
    },
  });
  const src = await page.evaluate(() => [...document.querySelectorAll('style')].some((s) => s.textContent.includes('light-dark(')));
  assert.equal(src, false, 'no light-dark() left in the live style text');
  assert.equal(await bg(page), LIGHT_BG);
  await page.evaluate(() => applyTheme('dark'));
  await bgIs(page, DARK_BG);
  const panel = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--panel').trim());
  assert.equal(panel, '#222327');
  await page.evaluate(() => applyTheme('light'));
  await bgIs(page, LIGHT_BG);
  await page.evaluate(() => applyTheme('dark'));
  await bgIs(page, DARK_BG);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('outside text never becomes markup: toast, menu, dialog body, save toasts', async () => {
  const page = await openPage(browser, server.url);
  const evil = '<img src=x onerror="window.__pwned=1">';
  await page.evaluate((t) => {
    toast(t);
    menu(atPoint(10, 10), [{ label: t, hint: t }]);
    dialog({ title: t, body: '<p>' + esc(t) + '</p>', ok: t, cancel: t, extra: { label: t } });
  }, evil);
  await page.waitForSelector('.dlg');
  const r = await page.evaluate(() => ({ imgs: document.querySelectorAll('img[src=x]').length,
    texts: [document.querySelector('#toast').textContent, document.querySelector('.menu .ml').textContent, document.querySelector('.dlg h3').textContent,
      document.querySelector('.dlg .db p').textContent, document.querySelector('.dlg [data-r=ok]').textContent] }));
  assert.equal(r.imgs, 0);
  for (const t of r.texts) assert.equal(t, evil);
  await page.keyboard.press('Escape');
  // A document whose title is markup: its download toast shows the title as text.
  await page.evaluate((t) => { S.doc.title = t; S.app = 'doc'; return saveFile(fname('txt'), 'x', 'text/plain'); }, evil);
  assert.equal(await page.evaluate(() => document.querySelector('#toast').textContent), 'Mengunduh img src=x onerror=window.__pwned=1.txt');
  assert.equal(await page.evaluate(() => document.querySelectorAll('img[src=x]').length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.context().close();
});

test('the built page starts with the doctype exactly', () => {
  for (const f of ['index.html', 'boot.html']) {
    assert.ok(readFileSync(join(APP_DIR, f), 'utf8').startsWith('<!DOCTYPE html>\n<html lang="id">'), f);
  }
});

test('the readiness flag is set only when the start-up went through', async () => {
  const built = readFileSync(join(APP_DIR, 'index.html'), 'utf8');
  const cases = [
    ['unchanged', (h) => h, true],
    // A page file that throws at its top level stops the script there.
    ['a file throws', (h) => h.replace('/* docs/clean.js */', "/* docs/clean.js */\nthrow new Error('rusak');"), false],
    // A step of the start-up fails.
    ['a step fails', (h) => h.replace('\nPAGE_SCRIPT_DONE = true;', "\nrenderHome = () => { throw new Error('rusak'); };\nPAGE_SCRIPT_DONE = true;"), false],
  ];
  for (const [name, change, ready] of cases) {
    const html = change(built);
    assert.notEqual(html === built, ready === false, name + ': the change applies');
    const context = await browser.newContext();
    context.setDefaultTimeout(PAGE_WAIT_MS);
    try {
      await context.route('**/index.html', (route) => route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' }));
      const page = await context.newPage();
      await page.goto(server.url + '/index.html');
      await page.waitForFunction(() => document.readyState === 'complete');
      // Settled: ready, a start-up step failed, or the script stopped before its end.
      await page.waitForFunction(() => {
        if (window.__DOVIRA_READY === true) return true;
        try { return INIT_FAILED.length > 0 || PAGE_SCRIPT_DONE !== true; } catch (e) { return true; }
      });
      assert.equal(await page.evaluate(() => window.__DOVIRA_READY === true), ready, name);
    } finally {
      await context.close();
    }
  }
});

// Families that every Debian desktop has (fontconfig's default) plus the body font the suite installs.
const BASE_FONTS = ['DejaVu Sans', 'DejaVu Sans Mono', 'DejaVu Serif', 'Carlito'];
const coveredBy = (ch) => execFileSync('fc-list', [':charset=' + ch.codePointAt(0).toString(16), 'family'], { encoding: 'utf8' })
  .split('\n').flatMap((l) => l.split(',')).map((f) => f.trim()).filter((f) => BASE_FONTS.includes(f));

test('every character on buttons, tabs and menus is drawn by the base fonts', async () => {
  const page = await openPage(browser, server.url);
  try {
    const seen = new Set();
    const collect = async () => {
      const texts = await page.evaluate(() => Array.from(document.querySelectorAll('button, [role=menuitem], [role=tab], option, .mi, .tab, label, kbd'))
        .map((e) => e.textContent));
      for (const t of texts) for (const ch of t) if (ch.codePointAt(0) > 0x7e) seen.add(ch);
    };
    for (const app of ['doc', 'sheet', 'deck']) {
      await page.evaluate((a) => { showHome(); document.querySelector(`#hQuick [data-q=${a}]`).click(); }, app);
      await page.waitForFunction((a) => S.app === a && !document.body.classList.contains('onhome'), app);
      await collect();
      const bars = await page.evaluate((a) => document.querySelectorAll(`#mb-${a} [data-m]`).length, app);
      for (let i = 0; i < bars; i++) {
        await page.click(`#mb-${app} [data-m="${i}"]`);
        await collect();
        await page.keyboard.press('Escape');
        await page.evaluate(() => closeMenu());
      }
    }
    await page.evaluate(() => showHome());
    await collect();
    assert.ok(seen.size > 5, [...seen].join(''));
    const missing = [...seen].filter((ch) => !coveredBy(ch).length);
    assert.deepEqual(missing.map((ch) => `${ch} U+${ch.codePointAt(0).toString(16).toUpperCase()}`), []);
  } finally {
    await page.context().close();
  }
});

test("the engine's own functions survive the vendor libraries' polyfills; the libraries still work", async () => {
  const page = await openPage(browser, server.url, { init: () => {
    window.__own = { trim: String.prototype.trim, trimEnd: String.prototype.trimEnd, parseFloat: Number.parseFloat,
      sinh: Math.sinh, toString: Function.prototype.toString, includes: Array.prototype.includes };
  } });
  const r = await page.evaluate(async () => {
    const same = Object.fromEntries(Object.entries(__own).map(([k, f]) => [k, f === (
      { trim: String.prototype.trim, trimEnd: String.prototype.trimEnd, parseFloat: Number.parseFloat, sinh: Math.sinh,
        toString: Function.prototype.toString, includes: Array.prototype.includes })[k]]));
    const pres = new PptxGenJS();
    pres.addSlide().addText('  halo  ', { x: 1, y: 1, w: 3, h: 1 });
    const bytes = await pres.write({ outputType: 'uint8array' });
    return { same, pptx: bytes.length > 1000, trim: ' a\u00a0'.trim(), zip: typeof JSZip, xlsx: typeof XLSX.read };
  });
  assert.deepEqual(r, { same: { trim: true, trimEnd: true, parseFloat: true, sinh: true, toString: true, includes: true },
    pptx: true, trim: 'a', zip: 'function', xlsx: 'function' });
  await page.context().close();
});

test('the large libraries wait in the page and run at first use: a workbook opened with Buka is read in the reader worker and runs none in the page', async () => {
  const page = await openPage(browser, server.url);
  try {
    const waiting = () => page.evaluate(() => ({
      texts: [...document.querySelectorAll('script[type="text/x-dovira-library"]')].map((s) => s.id),
      waits: ['XLSX', 'cptable', 'PptxGenJS', 'mammoth'].filter((n) => !!Object.getOwnPropertyDescriptor(window, n)?.get),
      trim: String.prototype.trim.toString().includes('[native code]'),
    }));
    assert.deepEqual(await waiting(), { texts: ['lib-xlsx', 'lib-pptxgenjs', 'lib-mammoth'],
      waits: ['XLSX', 'cptable', 'PptxGenJS', 'mammoth'], trim: true });
    const wb = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['halo', 2], ['dunia', 3]]), 'Data');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bOpen')]);
    await chooser.setFiles({ name: 'buku.xlsx', mimeType: 'application/octet-stream',
      buffer: XLSX.write(wb, { type: 'buffer', bookType: 'xlsx' }) });
    await page.waitForFunction(() => S.app === 'sheet' && cur().cells[CK(1, 0)]?.v === 'dunia');
    assert.deepEqual(await waiting(), { texts: ['lib-xlsx', 'lib-pptxgenjs', 'lib-mammoth'],
      waits: ['XLSX', 'cptable', 'PptxGenJS', 'mammoth'], trim: true });
    // Typing goes on in the opened workbook.
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => cur().cells[CK(0, 0)].v), '7');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
