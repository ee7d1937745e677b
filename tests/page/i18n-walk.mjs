// A walk of the whole interface in English and in Malay: the home view, the ⋯ menu and its views,
// each app with every menu of its bar opened and every entry tried (the dialogs, previews and toasts
// they bring up are read and closed again), the notes tool with its lists, toolbar menus and
// dialogs, and a sticky note. At each stop the visible texts and the translated attributes outside
// the user's content are read; a text still in Indonesian fails the walk, listed with where it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, useBrowser, ROOT } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

// Words the same in every language of the interface: names, codes, units, formula functions.
export const SAME = new Set(('dovira pdf docx doc xlsx xls pptx ppt odt ods odp csv txt html json md rtf png jpg jpeg svg gif webp '
  + 'ctrl shift alt esc enter tab del delete backspace pgup pgdn home end f1 f2 f5 f11 cm mm px pt in x '
  + 'ok a4 a3 a5 f4 b5 letter legal rp usd eur idr rgb hex word excel powerpoint libreoffice microsoft windows linux gtk '
  + 'webkitgtk url http https www ss hh mm yyyy dd id en ms bahasa indonesia english melayu arial calibri cambria '
  + 'times new roman georgia verdana tahoma courier helvetica garamond inter roboto noto sans serif mono '
  + 'ab aa fx rupiah folio chevron command found not update check').split(' '));

// The words of a text: letters only (digits, signs and marks split them).
export const wordsOf = (t) => t.toLowerCase().match(/[a-zà-öø-ÿ]+(?:['’][a-z]+)?/g) || [];

// In the page: the visible interface texts as the translation layer sees them. Text nodes and the
// translated attributes of rendered elements, skipping the user's content; the text of a shown
// toast; the options of a shown select. Each with a short note of where it sits.
function collect() {
  const skip = typeof TR_SKIP === 'string' ? TR_SKIP
    : '#nList .nt,#nList .ns,#nList .lb,#nLabels b,.nlbl span,#nMeta .lb,#alarm .at,#alarm .as,#stk .stt,#nTitle,#page,'
      + '#grid tbody,.slide,#stage,#showSlide,#printArea,#recent .t b,#recent .rtx b,#ftabs .ft span,#sheetTabs [data-i],'
      + '[contenteditable],textarea,script,style,.toc,#langs,.ppg';
  const attrs = ['title', 'placeholder', 'aria-label', 'data-ph'];
  // What the walk does not judge: the user's own texts the page shows outside its editing areas
  // (note titles and snippets in the list, recent titles, a file tab's full title), formula
  // examples, font names, column letters and formula function names.
  const user = 'code,.fxi b,#nList .nit b,#nList .nsn,#recent .rtx b';
  const userAttr = (el, a) => a === 'title' && el.matches('#ftabs .ft');
  const fonts = new Set(typeof FONTS !== 'undefined' ? FONTS.map((f) => (Array.isArray(f) ? f[0] : typeof f === 'string' ? f : f.name)) : []);
  const fns = typeof FN === 'object' && FN ? FN : {};
  const neutral = (s) => fonts.has(s) || /^[A-Z]{1,3}$/.test(s) || Object.prototype.hasOwnProperty.call(fns, s);
  const seen = (el) => el.getClientRects().length > 0
    && (!el.checkVisibility || el.checkVisibility({ opacityProperty: true, visibilityProperty: true }));
  const where = (el) => {
    const parts = [];
    for (let e = el; e && e !== document.body && parts.length < 3; e = e.parentElement) {
      parts.unshift(e.id ? '#' + e.id : e.tagName.toLowerCase() + (e.classList[0] ? '.' + e.classList[0] : ''));
      if (e.id) break;
    }
    return parts.join(' ');
  };
  const out = [];
  const add = (t, el, a) => {
    const s = String(t || '').trim();
    if (s && /[A-Za-z]/.test(s) && !neutral(s)) out.push({ t: s, at: where(el) + (a ? ' @' + a : '') });
  };
  const walk = (el) => {
    const skipped = el.matches(skip);
    if (!seen(el) || el.matches(user)) return;
    for (const a of attrs) if (el.hasAttribute(a) && !userAttr(el, a)) add(el.getAttribute(a), el, a);
    if (skipped) return;
    if (el.tagName === 'SELECT') { for (const o of el.options) add(o.textContent, el); return; }
    if (el.tagName === 'OPTION') return;
    for (const n of el.childNodes) {
      if (n.nodeType === 3) add(n.nodeValue, el);
      else if (n.nodeType === 1) walk(n);
    }
  };
  walk(document.body);
  // The shown toast as a whole (its text may change while it shows), without the user's parts.
  const toastEl = document.getElementById('toast');
  if (toastEl && toastEl.classList.contains('on')) {
    add([...toastEl.childNodes].filter((n) => !(n.nodeType === 1 && n.matches(skip))).map((n) => n.textContent).join(''), toastEl);
  }
  return out;
}

// The texts met on the walk: text -> the places (stop and element) where it showed.
class Seen {
  constructor(page) { this.page = page; this.texts = new Map(); this.stops = 0; }
  async at(stop) {
    this.stops++;
    const t0 = Date.now();
    const got = await this.page.evaluate(collect);
    this.ms = (this.ms || 0) + Date.now() - t0;
    for (const { t, at } of got) {
      if (!this.texts.has(t)) this.texts.set(t, new Set());
      this.texts.get(t).add(stop + ' › ' + at);
    }
  }
}

// After an action: the page has run what the action started and drawn it (two frames and the
// tasks queued meanwhile), however slow the machine.
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(ok, 0)))));
const pause = async (page, ms = 120) => {
  await page.waitForTimeout(ms);
  await settle(page);
};

// Closes whatever an entry brought up: dialogs (Esc), a pop-up menu, the print preview, a slideshow.
async function closeUp(page) {
  for (let i = 0; i < 6; i++) {
    const s = await page.evaluate(() => ({
      ov: !!document.querySelector('.ov'),
      menu: !!document.querySelector('.menu'),
      pv: !!document.querySelector('#pvClose') && document.querySelector('#pvClose').getClientRects().length > 0,
      show: typeof SHOW === 'object' && SHOW !== null && !!SHOW.open,
    }));
    if (s.ov) await page.keyboard.press('Escape');
    else if (s.menu) await page.evaluate(() => closeMenu());
    else if (s.pv) await page.click('#pvClose');
    else if (s.show) await page.keyboard.press('Escape');
    else return;
    await pause(page, 60);
  }
}

// Opens an app from the home view (its card).
async function openApp(page, app) {
  await closeUp(page);
  await page.evaluate(() => { if (typeof showHome === 'function' && !onHome()) showHome(); });
  await page.click(`#home .card[data-app=${app}]`);
  await pause(page, 250);
}

// Menu-bar entries that leave the page (other windows, the file chooser) are not tried.
const NOT_TRIED = new Set(['Jendela baru', 'Buka…']);
// Interface texts as the page shows them in its language.
const shownAs = async (page, texts) => new Set(await page.evaluate((l) => l.map((t) => (typeof trS === 'function' ? trS(t) : t)), [...texts]));

// Every menu of the app's bar opened and read; every enabled entry tried, what it brings up read
// and closed. prepare(page) puts the app back in a state where most entries are enabled.
async function walkMenubar(page, seen, app, bar, prepare) {
  const count = await page.evaluate((bar) => document.querySelectorAll(`#${bar} .mb`).length, bar);
  const notTried = await shownAs(page, NOT_TRIED);
  for (let m = 0; m < count; m++) {
    const openIt = async () => {
      await page.evaluate(([bar, m]) => { if (typeof closeMenu === 'function') closeMenu(); }, [bar, m]);
      await page.click(`#${bar} .mb >> nth=${m}`);
      await pause(page, 60);
    };
    if (prepare) await prepare(page);
    await openIt();
    const name = await page.evaluate(([bar, m]) => document.querySelectorAll(`#${bar} .mb`)[m].textContent, [bar, m]);
    await seen.at(`${app} › ${name}`);
    const labels = await page.evaluate(() => [...document.querySelectorAll('.menu .mi')].map((b) => [b.querySelector('.ml').textContent, b.disabled]));
    await closeUp(page);
    for (let i = 0; i < labels.length; i++) {
      const [label, dis] = labels[i];
      if (dis || notTried.has(label)) continue;
      if (prepare) await prepare(page);
      await openIt();
      const ok = await page.evaluate((i) => { const b = document.querySelectorAll('.menu .mi')[i]; if (!b || b.disabled) return false; b.click(); return true; }, i);
      if (!ok) { await closeUp(page); continue; }
      await pause(page, 200);
      await seen.at(`${app} › ${name} › ${label}`);
      await closeUp(page);
      if (await page.evaluate(() => onHome())) await openApp(page, app);
    }
  }
}

// Buttons of a toolbar that open a pop-up menu or a dialog: tried, read and closed.
async function walkButtons(page, seen, where, css) {
  const n = await page.evaluate((css) => document.querySelectorAll(css).length, css);
  for (let i = 0; i < n; i++) {
    const title = await page.evaluate(([css, i]) => {
      const b = document.querySelectorAll(css)[i];
      if (!b || b.disabled || !b.getClientRects().length) return null;
      b.click();
      return b.title || b.textContent.trim();
    }, [css, i]);
    if (title === null) continue;
    await pause(page, 150);
    await seen.at(`${where} › ${title}`);
    await closeUp(page);
  }
}

async function walkHome(page, seen) {
  await seen.at('home');
  // The new-item menu, and the note templates reached from the home view.
  await page.click('#bNewH');
  await pause(page, 60);
  await seen.at('home › Buat baru');
  await closeUp(page);
  await page.click('#hNav [data-h=tpl]');
  await page.waitForSelector('.dlg');
  await pause(page, 150);
  await seen.at('home › tpl');
  await closeUp(page);
  await page.evaluate(() => showHome());
  await pause(page);
  await closeUp(page);
  await page.click('#bMore');
  await pause(page, 60);
  await seen.at('⋯');
  const labels = await page.evaluate(() => [...document.querySelectorAll('.menu .mi')].map((b) => b.querySelector('.ml').textContent));
  await closeUp(page);
  const notTried = await shownAs(page, NOT_TRIED);
  for (let i = 0; i < labels.length; i++) {
    if (notTried.has(labels[i])) continue;
    await page.click('#bMore');
    await pause(page, 60);
    await page.evaluate((i) => document.querySelectorAll('.menu .mi')[i].click(), i);
    await pause(page, 250);
    await seen.at('⋯ › ' + labels[i]);
    // Dialogs opened from inside a dialog (the update settings) are read too.
    const inner = await page.evaluate(() => [...document.querySelectorAll('.dlg .btn:not(.pri):not([data-r])')].map((b) => b.textContent));
    for (let j = 0; j < inner.length; j++) {
      await page.evaluate((j) => document.querySelectorAll('.dlg .btn:not(.pri):not([data-r])')[j]?.click(), j);
      await pause(page, 250);
      await seen.at('⋯ › ' + labels[i] + ' › ' + inner[j]);
      if (await page.evaluate(() => document.querySelectorAll('.ov').length > 1)) {
        await page.keyboard.press('Escape');
        await pause(page, 60);
      }
    }
    await closeUp(page);
  }
}

async function walkDoc(page, seen) {
  await openApp(page, 'doc');
  await seen.at('doc');
  await page.click('#bSave');
  await pause(page, 60);
  await seen.at('doc › Simpan sebagai');
  await closeUp(page);
  // The caret in a table, so the table entries are enabled.
  const prepare = async (p) => {
    await p.evaluate(() => {
      const pg = document.getElementById('page');
      if (!pg.querySelector('table')) {
        pg.innerHTML = '<h1>Dovira</h1><p>PDF</p><table><tbody><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></tbody></table><p>Dovira</p>';
        if (typeof docChanged === 'function') docChanged();
      }
      const td = pg.querySelector('td');
      const r = document.createRange();
      r.setStart(td.firstChild || td, 0);
      r.collapse(true);
      pg.focus();
      const s = getSelection(); s.removeAllRanges(); s.addRange(r);
      document.dispatchEvent(new Event('selectionchange'));
    });
    await pause(p, 40);
  };
  await prepare(page);
  await pause(page, 100);
  await seen.at('doc › table');
  await walkButtons(page, seen, 'doc toolbar', '#tb-doc [data-c=lsp], #tb-doc [data-c=tmenu], #tb-doc [data-c=link], #tb-doc [data-c=table]');
  await walkMenubar(page, seen, 'doc', 'mb-doc', prepare);
}

async function walkSheet(page, seen) {
  await openApp(page, 'sheet');
  await seen.at('sheet');
  const prepare = async (p) => {
    await p.evaluate(() => { if (typeof selectCell === 'function') selectCell(1, 1); });
  };
  await walkMenubar(page, seen, 'sheet', 'mb-sheet', prepare);
  // A right click on a cell, a column head and a sheet tab.
  for (const css of ['#grid tbody td', '#sheetTabs [data-i]']) {
    const box = await page.evaluate((css) => { const e = document.querySelectorAll(css)[5] || document.querySelector(css); if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.left + 5, y: r.top + 5 }; }, css);
    if (!box) continue;
    await page.mouse.click(box.x, box.y, { button: 'right' });
    await pause(page, 120);
    await seen.at('sheet › context ' + css);
    await closeUp(page);
  }
}

async function walkDeck(page, seen) {
  await openApp(page, 'deck');
  await seen.at('deck');
  // An element of the slide selected, so the object entries are enabled.
  const prepare = async (p) => {
    await p.evaluate(() => {
      const s = curSlide();
      if (s && !s.els.length) deckAddText();
      if (!selId && s && s.els[0]) { selId = s.els[0].id; renderStage(); }
    });
  };
  await prepare(page);
  await walkMenubar(page, seen, 'deck', 'mb-deck', prepare);
}

// Messages that only a limit, a failure or the browser-only page brings up. Each trigger takes the
// code path that shows the message (with the state around it made to hit the limit), then the stop
// is read: a message of such a path that stays Indonesian fails like any other text.
const TRIGGERS = [
  ['a file refused with its reason', 'doc', () => openFileObj(new File([new Uint8Array([80, 75, 3, 4, 20, 0, 0, 0])], 'Dokumen rapat.pptx'))],
  ['an old .doc file that is not one', 'doc', () => openFileObj(new File([new Uint8Array(600)], 'Laporan lama.doc'))],
  ['new window in the browser', 'doc', () => { MULTI = false; return newWindow(); }],
  ['browser storage full', 'doc', () => { quotaWarned = false; quotaFull(); }],
  ['no headings for a table of contents', 'doc', () => { $('#page').innerHTML = '<p>Isi tanpa judul</p>'; docChanged(); docTocCmd(); }],
  ['a format this version lacks', 'doc', () => notYet('Ekspor .docx')],
  ['the last sheet a workbook holds', 'sheet', () => {
    const keep = S.sheet.sheets;
    S.sheet.sheets = new Array(SHEETS_MAX).fill(keep[0]);
    try { sheetRoom(); } finally { S.sheet.sheets = keep; }
  }],
  ['the last row a sheet holds', 'sheet', () => shiftRC('r', 0, ROWS_MAX)],
  ['the last slide a presentation holds', 'deck', () => {
    const keep = S.deck.slides;
    S.deck.slides = new Array(DECK_MAX_SLIDES).fill(keep[0]);
    try { deckInsertSlide(null); } finally { S.deck.slides = keep; }
  }],
];

async function walkMessages(page, seen) {
  for (const [name, app, fire] of TRIGGERS) {
    await openApp(page, app);
    await page.evaluate(() => { const t = document.getElementById('toast'); t.classList.remove('on'); t.textContent = ''; });
    await page.evaluate(`(${fire})()`);
    await page.waitForFunction(() => document.getElementById('toast').classList.contains('on') || !!document.querySelector('.dlg'));
    await seen.at('message › ' + name);
    await closeUp(page);
  }
}

async function walkNotes(page, seen) {
  await closeUp(page);
  await page.evaluate(() => { if (!onHome()) showHome(); });
  await page.click('.card[data-app=note]');
  await page.waitForSelector('#nNewB');
  await pause(page, 250);
  await seen.at('notes');
  for (const v of ['rem', 'arch', 'trash', 'all']) {
    await page.click(`#nNav [data-v=${v}]`);
    await pause(page);
    await seen.at('notes › ' + v);
  }
  for (const b of ['#nCfgB', '#nBakB', '#nTplB']) {
    await page.click(b);
    await pause(page, 200);
    await seen.at('notes › ' + b);
    await closeUp(page);
  }
  await page.click('#nNewB');
  await pause(page, 200);
  await page.keyboard.type('Belanja');
  await page.keyboard.press('Enter');
  await page.keyboard.type('susu');
  await pause(page, 300);
  await seen.at('notes › note');
  await walkButtons(page, seen, 'notes toolbar', '#ntb [data-n=color], #ntb [data-n=label], #ntb [data-n=rem], #ntb [data-n=more], #ntb [data-n=link]');
  // The entries of the note's ⋯ menu, each on a note of the list (some move it away).
  const ensureNote = async () => {
    await closeUp(page);
    if (await page.evaluate(() => document.querySelector('#ntb [data-n=more]').getClientRects().length > 0)) return;
    if (!await page.evaluate(() => document.body.classList.contains('onnotes'))) {
      await page.evaluate(() => { if (!onHome()) showHome(); });
      await page.click('.card[data-app=note]');
      await pause(page, 150);
    }
    await page.click('#nNav [data-v=all]');
    await pause(page, 60);
    await page.click('#nNewB');
    await pause(page, 150);
    await page.keyboard.type('Belanja');
    await pause(page, 100);
  };
  await page.click('#ntb [data-n=more]');
  await pause(page, 60);
  const labels = await page.evaluate(() => [...document.querySelectorAll('.menu .mi')].map((b) => b.querySelector('.ml').textContent));
  await closeUp(page);
  for (let i = 0; i < labels.length; i++) {
    await ensureNote();
    await page.click('#ntb [data-n=more]');
    await pause(page, 60);
    await page.evaluate((i) => document.querySelectorAll('.menu .mi')[i]?.click(), i);
    await pause(page, 250);
    await seen.at('notes › ⋯ › ' + labels[i]);
    await closeUp(page);
  }
  // The note to the trash, then the trash with it.
  await page.click('#nNav [data-v=trash]');
  await pause(page);
  await seen.at('notes › trash with a note');
}

async function walkSticky(lang, seen) {
  const note = { id: 's1', title: 'Belanja', html: '<p>susu</p>', color: 'yellow', pin: false, arch: false, del: 0, labels: [],
    created: 1, upd: 1, rem: null, st: { open: true, top: true, x: 40, y: 50 } };
  const page = await openPage(browser, server.url, pageSetup({ items: false,
    storage: { 'dvr-lang': lang }, shell: { label: 'sticky-s1', notes: [note] } }));
  await page.waitForFunction(() => document.querySelector('#stk'));
  await pause(page, 300);
  seen.page = page;
  await seen.at('sticky');
  await page.context().close();
}

// What the page shows after switching to the language: the texts met and the words still Indonesian.
async function walkIn(lang) {
  // Three recent items of different ages, so the home view shows its times.
  const now = Date.now();
  const recent = [['r1', 'doc', 5 * 60e3], ['r2', 'sheet', 3 * 3600e3], ['r3', 'deck', 9 * 86400e3]].map(([id, app, ago]) => ({
    id, app, title: 'Rapat ' + id, at: now - ago,
    data: app === 'doc' ? { title: 'Rapat ' + id, html: '<p>Isi</p>' } : null,
  })).filter((x) => x.data);
  const state = JSON.stringify({ schema: 3, app: 'doc', recent });
  const page = await openPage(browser, server.url, pageSetup({ items: false, shell: { state } }));
  await page.evaluate(() => { window.print = () => {}; });
  const engine = await page.evaluate(() => typeof setLang === 'function');
  if (engine) await page.evaluate((l) => setLang(l), lang);
  const seen = new Seen(page);
  for (const part of [walkHome, walkDoc, walkSheet, walkDeck, walkMessages, walkNotes]) {
    const t0 = Date.now();
    await part(page, seen);
    if (process.env.WALK_TIMES) console.log(part.name, Date.now() - t0, 'ms', seen.stops, 'stops', seen.ms, 'ms reading');
  }
  const errors = page.errors.map(String);
  await page.context().close();
  await walkSticky(lang, seen);
  return { seen, engine, errors };
}

// The table as the page has it (or, while the page has none, as it is generated in app/i18n).
async function tableRows() {
  const file = join(ROOT, 'app', 'i18n', 'table.js');
  if (!existsSync(file)) return [];
  return new Function(readFileSync(file, 'utf8') + '\nreturn I18N;')();
}

// The composition rules of the translation layer, for checking the table while the page has no
// engine: the translation, and whether every piece of the text was reached.
function makeTr(rows, col) {
  const D = new Map();
  for (const r of rows) D.set(r[0], r[col]);
  const keys = [...new Set(rows.map((r) => r[0]))].sort((a, b) => b.length - a.length);
  const tr1 = (s, d, miss) => {
    if (D.has(s)) return D.get(s);
    if (d > 2) return null;
    if (s.includes(' · ')) {
      let any = false;
      const parts = s.split(' · ').map((p) => { const t = tr1(p, d + 1, miss); if (t === null) { if (/[A-Za-z]/.test(p)) miss.push(p); return p; } any = true; return t; });
      return any ? parts.join(' · ') : null;
    }
    const num = /^([0-9.,%×+-]+)(\s+)([\s\S]+)$/.exec(s);
    if (num) { const t = tr1(num[3], d + 1, miss); return t === null ? null : num[1] + num[2] + t; }
    for (const k of keys) {
      if (s.length <= k.length || !s.startsWith(k)) continue;
      const next = s[k.length];
      if (!(/[\s:(…“"]/.test(next) || /[\s:(…]$/.test(k))) continue;
      const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(s.slice(k.length));
      let core = m[2];
      if (core) { const t = tr1(core, d + 1, miss); if (t === null) { if (/[A-Za-z]/.test(core)) miss.push(core); } else core = t; }
      return D.get(k) + m[1] + core + m[3];
    }
    return null;
  };
  return (t) => { const miss = []; const r = tr1(t, 0, miss); return { t: r, miss: r === null ? [t] : miss }; };
}

// One language per test file, so the two walks run side by side.
export function walkTests(lang) {
  test(`the interface in ${lang === 'en' ? 'English' : 'Malay'} shows no Indonesian text outside the user's content`, { timeout: 3600000 }, async () => {
    const { seen, engine, errors } = await walkIn(lang);
    if (process.env.WALK_DUMP) {
      const { writeFileSync } = await import('node:fs');
      writeFileSync(process.env.WALK_DUMP + '.' + lang, [...seen.texts].map(([t, p]) => JSON.stringify(t) + '\t' + [...p].join(' | ')).join('\n'));
    }
    const rows = engine ? await (async () => { const p = await openPage(browser, server.url); const r = await p.evaluate(() => I18N); await p.context().close(); return r; })() : await tableRows();
    const col = lang === 'en' ? 1 : 2;
    // Words the chosen language shares with Indonesian: those its own texts use.
    const shared = new Set(SAME);
    for (const r of rows) for (const w of wordsOf(r[col])) shared.add(w);
    const foreign = (t) => wordsOf(t).filter((w) => !shared.has(w) && w.length > 1);
    const tr = makeTr(rows, col);
    const left = [];
    for (const [t, places] of seen.texts) {
      // With the engine: a shown text still Indonesian; without it: a text the table cannot reach.
      const bad = foreign(engine ? t : (tr(t).t ?? t));
      if (!bad.length) continue;
      left.push(`${JSON.stringify(t)}  [${bad.join(' ')}]  at ${[...places].slice(0, 2).join('; ')}`);
    }
    assert.ok(seen.stops > 150, 'the walk reached every stop: ' + seen.stops);
    assert.deepEqual(errors, []);
    assert.equal(left.length, 0, `${left.length} texts still Indonesian (${lang}):\n` + left.join('\n'));
  });
}
