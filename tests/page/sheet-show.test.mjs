// The first display of an opened workbook: what it draws and lays out in the task that shows it,
// the rows that follow it, and the keys typed at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { xlsx, ods } from './hostile-files.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const WAIT = 60000;

const FILES = [
  { name: 'biasa.csv', make: async () => Buffer.from('a;b\n1;2\n'.repeat(200)), a1: 'a' },
  { name: 'biasa.xlsx', a1: 'teks',
    make: () => xlsx({ rows: Array.from({ length: 200 }, (_, r) => `<row r="${r + 1}"><c r="A${r + 1}" t="s"><v>0</v></c><c r="B${r + 1}"><v>${r}</v></c></row>`).join(''),
      strings: '<si><t>teks</t></si>' }) },
];

// Watches the grid from before the open: the rows of its first drawing, and each reading of the
// page's layout made after a drawing of the grid and before the next frame (outside the frame's own
// callbacks), with the function that read, until the frame that shows the opened sheet.
function watch() {
  const w = window.__show = { first: null, reads: [], drawn: false, frame: false, over: false };
  const grid = document.getElementById('grid');
  new MutationObserver(() => {
    if (w.first === null && S.app === 'sheet') w.first = [...grid.querySelectorAll('tbody th[data-r]')].map((th) => +th.dataset.r);
  }).observe(grid, { childList: true, subtree: true });
  const draw = drawWinNow;
  drawWinNow = function (...a) { const r = draw.apply(this, a); w.drawn = true; return r; };
  const raf = window.requestAnimationFrame;
  // Watched until the first frame after the sheet's first drawing.
  window.requestAnimationFrame = (f) => raf((t) => {
    w.drawn = false;
    if (w.first !== null) w.over = true;
    w.frame = true;
    try { f(t); } finally { w.frame = false; }
  });
  const note = (what) => {
    if (!w.drawn || w.frame || w.over) return;
    const at = String(new Error().stack).split('\n').slice(3, 5).map((l) => l.trim().split(' ')[1]).join(' < ');
    w.reads.push(what + ' in ' + at);
  };
  const getters = [[Element.prototype, ['clientWidth', 'clientHeight', 'scrollWidth', 'scrollHeight', 'scrollTop', 'scrollLeft']],
    [HTMLElement.prototype, ['offsetWidth', 'offsetHeight', 'offsetLeft', 'offsetTop']]];
  for (const [proto, names] of getters) {
    for (const n of names) {
      const d = Object.getOwnPropertyDescriptor(proto, n);
      Object.defineProperty(proto, n, { ...d, get() { note(n); return d.get.call(this); } });
    }
  }
  for (const n of ['getBoundingClientRect', 'scrollIntoView']) {
    const f = Element.prototype[n];
    Element.prototype[n] = function (...a) { note(n); return f.apply(this, a); };
  }
  return true;
}

async function chooseFile(page, name, body) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bOpen')]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: body }, { timeout: WAIT });
}

for (const f of FILES) {
  test(`${f.name} opened through the open button: its first display draws the rows in view without laying the page out, the rest follow, and keys typed at once go into the grid`, async () => {
    const page = await openPage(browser, server.url);
    try {
      await page.evaluate(watch);
      await chooseFile(page, f.name, await f.make());
      await page.waitForFunction((n) => S.app === 'sheet' && document.getElementById('toast').textContent === 'Dibuka: ' + n, f.name, { timeout: WAIT });
      // Typed as soon as the page says the file is open.
      await page.keyboard.type('77');
      await page.keyboard.press('Enter');
      const first = await page.evaluate(() => {
        const w = document.getElementById('gridwrap');
        // Rows of 24 px below the 24 px header fill the view: the first one hidden under nothing.
        return { rows: window.__show.first, fit: Math.ceil((w.clientHeight - 24) / 24), most: Math.ceil(window.innerHeight / 24), reads: window.__show.reads };
      });
      assert.ok(first.rows && first.rows[0] === 0, 'the first drawing starts at row 1');
      assert.ok(first.rows.length >= first.fit, `the rows in view are drawn at once (${first.rows.length} of ${first.fit})`);
      // Drawn before the sheet is on screen for the first time, the view is taken as tall as the window.
      assert.ok(first.rows.length <= first.most, `only the rows in view are drawn first (${first.rows.length} for ${first.fit} in view)`);
      assert.deepEqual(first.reads, [], 'layout read between drawing the grid and the next frame');
      // The rows beyond the view come in the frames after, until the window is what a full drawing makes.
      await page.waitForFunction(() => {
        const want = wantWin(OVR, OVC);
        return WIN && WIN.r0 === want.r0 && WIN.r1 === want.r1 && WIN.c0 === want.c0 && WIN.c1 === want.c1;
      }, null, { timeout: WAIT, polling: 50 });
      const same = await page.evaluate(() => {
        const rows = () => [...document.querySelectorAll('#grid tbody tr')].map((tr) => (tr.classList.contains('rsp')
          ? tr.className + ' ' + tr.style.height + ' ' + tr.style.display : tr.outerHTML.replace(/ class="(hl)?"/g, ''))).join('\n');
        const grown = rows();
        WINTEXT = { table: null, head: null, frame: null };
        drawWin(wantWin(OVR, OVC));
        const full = rows();
        let i = 0;
        while (i < grown.length && grown[i] === full[i]) i++;
        return grown === full ? true : [grown.slice(i - 80, i + 80), full.slice(i - 80, i + 80)];
      });
      assert.equal(same, true, 'the grown window equals a full drawing of it');
      assert.deepEqual(await page.evaluate(() => [cur().cells[CK(0, 0)].v, A.r, A.c]), ['77', 1, 0]);
      assert.equal(await page.evaluate(() => td(0, 0).textContent), '77');
      await page.keyboard.press('Control+z');
      await page.waitForFunction((v) => cur().cells[CK(0, 0)].v === v, f.a1, { timeout: WAIT });
      await page.keyboard.type('8');
      await page.keyboard.press('Enter');
      assert.deepEqual(await page.evaluate(() => [cur().cells[CK(1, 0)].v, document.activeElement.id]), ['8', 'gridwrap']);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

test('the font list shows each font in its own face once it is used, and not before', async () => {
  const page = await openPage(browser, server.url);
  try {
    await chooseFile(page, 'biasa.csv', Buffer.from('a;b\n1;2\n'));
    await page.waitForFunction(() => S.app === 'sheet' && document.getElementById('toast').textContent === 'Dibuka: biasa.csv', null, { timeout: WAIT });
    const styled = () => page.evaluate(() => [...document.getElementById('sFf').options].filter((o) => o.style.fontFamily).length);
    assert.equal(await styled(), 0, 'fonts looked up as the sheet was shown');
    await page.focus('#sFf');
    assert.equal(await styled(), await page.evaluate(() => document.getElementById('sFf').options.length));
    assert.match(await page.evaluate(() => document.querySelector('#sFf option[value="Arial"]').style.fontFamily), /Liberation Sans/);
    await page.selectOption('#sFf', 'Arial');
    assert.equal(await page.evaluate(() => cur().cells[CK(0, 0)].s.ff), 'Arial');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a sheet of 25,000 cells opened: the task that shows it lists none of its cells for the state write, which follows in tasks of its own and stores them all', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(watch);
    // Each listing of a cell map's keys, and whether it came before the frame that shows the sheet.
    await page.evaluate(() => {
      const build = saveCellsBuild;
      window.__lists = [];
      saveCellsBuild = function (raw) {
        window.__lists.push({ n: Object.keys(raw).length, early: window.__show.drawn && !window.__show.over });
        return build.apply(this, arguments);
      };
      return true;
    });
    const rows = Array.from({ length: 5000 }, (_, r) => [r, 'baris ' + r, r / 4, r % 7, 'x'].join(';')).join('\n');
    await chooseFile(page, 'besar.csv', Buffer.from(rows));
    await page.waitForFunction(() => S.app === 'sheet' && document.getElementById('toast').textContent === 'Dibuka: besar.csv', null, { timeout: WAIT });
    await page.waitForFunction(() => persistTimer === null && saving === null, null, { timeout: WAIT, polling: 100 });
    const got = await page.evaluate(() => {
      const stored = JSON.parse(localStorage.getItem('dovira-v1') || 'null');
      const item = stored && stored.recent.find((x) => x.id === itemCur('sheet'));
      return { lists: window.__lists, stored: item ? Object.keys(item.data.sheets[0].cells).length : -1, status: document.getElementById('stL').textContent };
    });
    assert.deepEqual(got.lists.filter((l) => l.early), [], 'cells listed in the task that shows the sheet');
    assert.equal(got.stored, 25000);
    assert.match(got.status, /25000 sel terisi/);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a workbook of 25,000 cells opened: no task lists all its cells for the state write; typed into, undone, typed again and another sheet shown, its stored state reloads the same', async () => {
  const page = await openPage(browser, server.url);
  try {
    // Every listing of 20,000 keys or more, from before the open until the state is stored.
    await page.evaluate(() => {
      const keys = Object.keys;
      window.__long = [];
      Object.keys = function (o) {
        const r = keys(o);
        if (r.length >= 20000) window.__long.push(r.length);
        return r;
      };
      return true;
    });
    const row = '<table:table-row>' + '<table:table-cell office:value-type="float" office:value="3"/>'.repeat(5) + '</table:table-row>';
    const body = await ods('<table:table table:name="Besar">' + row.repeat(5000) + '</table:table>'
      + '<table:table table:name="Kecil"><table:table-row><table:table-cell office:value-type="string"><text:p>k</text:p></table:table-cell></table:table-row></table:table>');
    await chooseFile(page, 'dua.ods', body);
    await page.waitForFunction(() => S.app === 'sheet' && document.getElementById('toast').textContent === 'Dibuka: dua.ods', null, { timeout: WAIT });
    await page.keyboard.type('77');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => cur().cells[CK(0, 0)].v === '3', null, { timeout: WAIT });
    await page.keyboard.type('8');
    await page.keyboard.press('Enter');
    await page.click('#sheetTabs button:nth-child(2)');
    await page.waitForFunction(() => S.sheet.active === 1, null, { timeout: WAIT });
    await page.keyboard.type('lain');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => persistTimer === null && saving === null, null, { timeout: WAIT, polling: 100 });
    const shown = () => {
      const it = RECENT.find((x) => x.app === 'sheet');
      return it ? JSON.stringify(it.data.sheets.map((sh) => [sh.name, cellsToStore(histRaw(sh.cells))])) : null;
    };
    const before = await page.evaluate(shown);
    const long = await page.evaluate(() => window.__long);
    assert.deepEqual(await page.evaluate(() => [cur().name, cur().cells[CK(0, 0)].v, S.sheet.sheets[0].cells[CK(0, 0)].v, S.sheet.sheets[0].cells[CK(1, 0)].v]),
      ['Kecil', 'lain', '3', '8']);
    assert.deepEqual(long, [], 'all the cells listed in one task');
    assert.deepEqual(page.errors.map(String), []);
    await page.reload();
    await page.waitForFunction(() => window.__DOVIRA_READY === true, null, { timeout: WAIT });
    const after = await page.evaluate(shown);
    assert.ok(after && JSON.parse(after)[0][1]['4999,4'], 'the stored workbook holds its last cell');
    assert.equal(after, before);
  } finally {
    await page.context().close();
  }
});
