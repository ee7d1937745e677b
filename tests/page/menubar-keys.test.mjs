// The menu bars from the keyboard: F10 puts the keys on the shown app's bar and back, Alt with a
// menu's underlined letter opens that menu, in every interface language, and the keys come back
// to the editing surface after the bar is left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { entry } from './grid-helpers.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const open = () => openPage(browser, server.url, pageSetup({ items: false }));

// Where the keys are and which menu of the bar is open.
const state = (page) => page.evaluate(() => {
  const a = document.activeElement;
  const bar = document.querySelector('#mb-' + S.app);
  const openBtn = bar.querySelector('.mb.on');
  return {
    focus: a === $('#page') ? 'page' : a === $('#gridwrap') ? 'grid' : a.classList.contains('mb') ? 'bar ' + a.textContent
      : a.classList.contains('mi') ? 'menu' : a.tagName.toLowerCase() + (a.id ? '#' + a.id : ''),
    open: openBtn && document.querySelector('.menu.dd') ? openBtn.textContent : null,
  };
});

// The state reached: the bar moves the keys in a later turn than the key press, so this waits for
// it (a wrong state is reported after 20 s).
async function stateIs(page, want, message) {
  let got;
  for (const end = Date.now() + 20000; ;) {
    got = await state(page);
    if (JSON.stringify(got) === JSON.stringify(want) || Date.now() > end) break;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  assert.deepEqual(got, want, message);
}

// The underlined letter of each menu of the shown bar, as the highlight holds it.
const underlined = (page) => page.evaluate(() => {
  const bar = document.querySelector('#mb-' + S.app);
  const marks = CSS.highlights.get('dvr-access');
  const out = {};
  for (const r of marks) {
    const b = r.startContainer.parentElement;
    if (bar.contains(b)) out[b.textContent] = r.toString();
  }
  return out;
});

async function openApp(page, app) {
  await page.click(`#home .card[data-app=${app}]`);
  await page.waitForFunction((a) => S.app === a && !onHome() && document.querySelector('#mb-' + a + ' .mb'), app);
}

test('F10 goes to the menu bar and back; the keys then type into the document', async () => {
  const page = await open();
  await openApp(page, 'doc');
  await page.waitForFunction(() => document.activeElement === $('#page'));
  await page.keyboard.type('Rapat');
  await page.keyboard.press('F10');
  await stateIs(page, { focus: 'bar Berkas', open: null });
  // Along the bar and down into a menu, as from any menu bar.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  await stateIs(page, { focus: 'menu', open: 'Edit' });
  await page.keyboard.press('Escape');
  await stateIs(page, { focus: 'bar Edit', open: null });
  await page.keyboard.press('Escape');
  await stateIs(page, { focus: 'page', open: null });
  await page.keyboard.type(' pagi');
  await page.keyboard.press('F10');
  await page.keyboard.press('F10');
  await stateIs(page, { focus: 'page', open: null });
  await page.keyboard.type('!');
  assert.equal(await page.evaluate(() => $('#page').textContent), 'Rapat pagi!');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

// Per app and language: each letter pressed with Alt and the menu it opens; the underlined letters.
const CASES = [
  { app: 'doc', lang: 'id', keys: { b: 'Berkas', e: 'Edit', t: 'Tampilan', s: 'Sisipkan', f: 'Format', l: 'Tabel', a: 'Alat' },
    marks: { Berkas: 'B', Edit: 'E', Tampilan: 'T', Sisipkan: 'S', Format: 'F', Tabel: 'l', Alat: 'A' } },
  { app: 'doc', lang: 'en', keys: { f: 'File', v: 'View', i: 'Insert', o: 'Format', t: 'Table', l: 'Tools' },
    marks: { File: 'F', Edit: 'E', View: 'V', Insert: 'I', Format: 'o', Table: 'T', Tools: 'l' } },
  { app: 'sheet', lang: 'id', keys: { d: 'Data', t: 'Tampilan', s: 'Sisipkan' } },
  { app: 'deck', lang: 'ms', keys: { f: 'Fail', p: 'Paparan', s: 'Sisip', l: 'Slaid' } },
];

test('Alt with a menu\'s underlined letter opens that menu, in each language; Escape twice is back at work', async () => {
  for (const c of CASES) {
    const page = await open();
    await page.evaluate((l) => setLang(l), c.lang);
    await openApp(page, c.app);
    if (c.marks) assert.deepEqual(await underlined(page), c.marks, `${c.app} ${c.lang}`);
    for (const [k, label] of Object.entries(c.keys)) {
      await page.keyboard.press('Alt+' + k);
      await stateIs(page, { focus: 'menu', open: label }, `${c.app} ${c.lang} Alt+${k}`);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      const surface = { doc: 'page', sheet: 'grid', deck: 'div#stage' }[c.app];
      await stateIs(page, { focus: surface, open: null }, `${c.app} ${c.lang} after Alt+${k}`);
    }
    // A letter no menu has is left to the page.
    await page.keyboard.press('Alt+q');
    assert.equal((await state(page)).open, null);
    assert.deepEqual(page.errors.map(String), []);
    await page.context().close();
  }
});

test('a menu opened with Alt runs its entry from the keyboard, and the keys return to the sheet', async () => {
  const page = await open();
  await openApp(page, 'sheet');
  await page.evaluate(() => selectCell(0, 0));
  await page.keyboard.type('12');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  // Edit is the second menu; its first entry is Undo.
  await page.keyboard.press('Alt+e');
  await stateIs(page, { focus: 'menu', open: 'Edit' });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.menu'));
  assert.ok([null, ''].includes(await entry(page, 'A1')));
  assert.equal((await state(page)).focus, 'grid');
  await page.keyboard.type('7');
  await page.keyboard.press('Enter');
  assert.equal(String(await entry(page, 'A1')), '7');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});
