// Table, picture and export scenarios of the document editor, run in Chromium (playwright) and in
// WebKitGTK (WebDriver through the real shell). Besides the calls of docs-scenarios.mjs the page
// object offers p.mouse.move/down/up and p.keyboard.down/up.
import assert from 'node:assert/strict';
import { openDoc } from './docs-scenarios.mjs';

// In the page: the table's cells as text, row by row, with their spans ("a|2x1" = rowspan 2).
function gridText(i) {
  const t = document.querySelectorAll('#page table')[i || 0];
  if (!t) return null;
  return Array.from(t.rows).map((tr) => Array.from(tr.cells).map((c) => {
    const s = c.rowSpan > 1 || c.colSpan > 1 ? `|${c.rowSpan}x${c.colSpan}` : '';
    return (c.tagName === 'TH' ? '#' : '') + c.textContent.trim() + s;
  }));
}

// In the page: the caret at the end of the cell holding text t.
function caretInCell(t) {
  const cell = Array.from(document.querySelectorAll('#page td, #page th')).find((c) => c.textContent.trim() === t);
  const page = document.getElementById('page');
  page.focus();
  const r = document.createRange();
  r.selectNodeContents(cell);
  r.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(r);
  return true;
}

const cellCss = (r, c) => `#page tr:nth-child(${r}) > :nth-child(${c})`;
const grid = (p) => p.run(gridText, 0);
const toastText = (p) => p.run(() => document.getElementById('toast').textContent);

// Opens the table menu of the toolbar and picks an item.
async function tableMenu(p, label) {
  await p.click('#tblTools [data-c="tmenu"]');
  await p.waitForSelector('.menu');
  await p.click(`.menu .mi:has-text("${label}")`);
}

// The same through the menu bar's "Tabel" menu.
async function barMenu(p, label) {
  await p.click('#mb-doc [data-m="5"]');
  await p.waitForSelector('.menu');
  await p.click(`.menu .mi:has-text("${label}")`);
}

async function shiftClick(p, css) {
  await p.keyboard.down('Shift');
  await p.click(css);
  await p.keyboard.up('Shift');
}

// A PNG of w × h pixels drawn in the page, as a data URL.
function pngOf({ w, h }) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const g = c.getContext('2d');
  g.fillStyle = '#3a7';
  g.fillRect(0, 0, w, h);
  return c.toDataURL('image/png');
}

// Centre of an element in view pixels.
const centre = (p, css) => p.run((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, css);

async function drag(p, from, to) {
  await p.mouse.move(from.x, from.y);
  await p.mouse.down();
  await p.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await p.mouse.move(to.x, to.y);
  await p.mouse.up();
  await p.wait(60);
}

const PNG_1 = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

export const TABLE_SCENARIOS = {
  async 'cell rectangle, merge and split through the toolbar and menus'(p) {
    await p.run(openDoc, '<p>awal</p><table><tbody><tr><td>a</td><td><br></td><td>x</td><td>p</td></tr>' +
      '<tr><td>c</td><td>d</td><td>y</td><td>q</td></tr><tr><td>e</td><td>f</td><td>z</td><td>s</td></tr></tbody></table><p>akhir</p>');
    await p.click(cellCss(1, 1));
    await shiftClick(p, cellCss(2, 2));
    assert.equal(await p.run(() => document.querySelectorAll('#page .csel').length), 4);
    // A state write meanwhile stores the page without the marks and leaves the selection shown.
    const stored = await p.run(() => { syncDoc(); return { html: S.doc.html, shown: document.querySelectorAll('#page .csel').length }; });
    assert.equal(stored.shown, 4);
    assert.doesNotMatch(stored.html, /csel|class=""/);
    await p.click('#tblTools [data-c="tmerge"]');
    assert.deepEqual(await grid(p), [['a c d|2x2', 'x', 'p'], ['y', 'q'], ['e', 'f', 'z', 's']]);
    assert.equal(await toastText(p), 'Sel digabung');
    assert.equal(await p.run(() => document.activeElement.id), 'page');
    // A rectangle that cuts the merged cell grows over it.
    await p.click(cellCss(3, 2));
    await shiftClick(p, cellCss(2, 1));
    await barMenu(p, 'Gabung sel yang dipilih');
    assert.deepEqual(await grid(p), [['a c d x y e f z|3x3', 'p'], ['q'], ['s']]);
    await barMenu(p, 'Pisahkan sel');
    assert.deepEqual(await grid(p), [['a c d x y e f z', '', '', 'p'], ['', '', '', 'q'], ['', '', '', 's']]);
    await p.type('!');
    assert.equal(await p.run(() => document.querySelector('#page td').textContent), 'a c d x y e f z!');
    await barMenu(p, 'Pisahkan sel');
    assert.equal(await toastText(p), 'Sel ini tidak hasil gabungan');
    // Fewer than two selected cells.
    await p.click(cellCss(2, 2));
    await p.click('#tblTools [data-c="tmerge"]');
    assert.equal(await toastText(p), 'Pilih beberapa sel: klik sel pertama, lalu Shift+klik sel terakhir');
  },

  async 'a merge over whole rows keeps them, so splitting gives every row back, also after a reload'(p) {
    const start = '<table><tbody><tr><td>a</td><td><br></td></tr><tr><td>c</td><td>d</td></tr><tr><td>e</td><td>f</td></tr></tbody></table><p>akhir</p>';
    for (const reload of [false, true]) {
      await p.run(openDoc, start);
      await p.click(cellCss(1, 1));
      await shiftClick(p, cellCss(2, 2));
      await p.click('#tblTools [data-c="tmerge"]');
      assert.deepEqual(await grid(p), [['a c d|2x2'], [], ['e', 'f']]);
      if (reload) {
        await p.run(openDoc, await p.run(() => { syncDoc(); return S.doc.html; }));
        await p.run(caretInCell, 'a c d');
      }
      // The file keeps three rows: the second holds the continuation of the merged cell.
      const rows = await p.run(async () => {
        const xml = await (await JSZip.loadAsync(await buildDocx())).file('word/document.xml').async('string');
        return xml.split('<w:tr>').slice(1).map((tr) => (tr.match(/<w:vMerge\/>/g) || []).length);
      });
      assert.deepEqual(rows, [0, 1, 0], String(reload));
      await barMenu(p, 'Pisahkan sel');
      assert.deepEqual(await grid(p), [['a c d', ''], ['', ''], ['e', 'f']], String(reload));
      await p.type('!');
      assert.deepEqual(await grid(p), [['a c d!', ''], ['', ''], ['e', 'f']]);
    }
  },

  async 'merging keeps a cell that holds only a picture'(p) {
    await p.run(openDoc, `<table><tbody><tr><td>teks</td><td><img src="${PNG_1}" style="width:20px"></td></tr></tbody></table><p>akhir</p>`);
    await p.click(cellCss(1, 1));
    await shiftClick(p, cellCss(1, 2));
    await p.click('#tblTools [data-c="tmerge"]');
    const r = await p.run(() => ({ cells: document.querySelectorAll('#page td').length, img: !!document.querySelector('#page td img'), text: document.querySelector('#page td').textContent }));
    assert.deepEqual(r, { cells: 1, img: true, text: 'teks ' });
  },

  async 'rows and columns work on grid positions with merged cells'(p) {
    await p.run(openDoc, '<table><tbody><tr><th colspan="3">Judul</th></tr><tr><td rowspan="2">r</td><td>b</td><td>c</td></tr>' +
      '<tr><td>e</td><td>f</td></tr></tbody></table><p>akhir</p>');
    // Deleting a column from the full-width title row keeps the table.
    await p.click(cellCss(1, 1));
    await p.click('#tblTools [data-c="dcol"]');
    assert.deepEqual(await grid(p), [['#Judul|1x2'], ['b', 'c'], ['e', 'f']]);
    await p.click('#tblTools [data-c="trow"]');
    assert.deepEqual(await grid(p), [['#Judul|1x2'], ['|1x2'], ['b', 'c'], ['e', 'f']]);
    await p.type('baru');
    assert.deepEqual((await grid(p))[1], ['baru|1x2']);
    await p.run(openDoc, '<table><tbody><tr><th colspan="3">Judul</th></tr><tr><td rowspan="2">r</td><td>b</td><td>c</td></tr>' +
      '<tr><td>e</td><td>f</td></tr></tbody></table><p>akhir</p>');
    // The column right of "e" is the grid's third column, not the row's second cell.
    await p.run(caretInCell, 'e');
    await tableMenu(p, 'Sisipkan kolom di kanan');
    assert.deepEqual(await grid(p), [['#Judul|1x4'], ['r|2x1', 'b', '', 'c'], ['e', '', 'f']]);
    await p.run(caretInCell, 'r');
    await tableMenu(p, 'Sisipkan kolom di kiri');
    assert.deepEqual(await grid(p), [['#', '#Judul|1x4'], ['', 'r|2x1', 'b', '', 'c'], ['', 'e', '', 'f']]);
    await p.run(caretInCell, 'b');
    await tableMenu(p, 'Sisipkan baris di atas');
    assert.deepEqual(await grid(p), [['#', '#Judul|1x4'], ['', '', '', '', ''], ['', 'r|2x1', 'b', '', 'c'], ['', 'e', '', 'f']]);
    // Deleting the row where the tall cell starts moves it down into the next row.
    await p.run(caretInCell, 'b');
    await tableMenu(p, 'Hapus baris');
    assert.deepEqual(await grid(p), [['#', '#Judul|1x4'], ['', '', '', '', ''], ['', 'r', 'e', '', 'f']]);
    await p.run(caretInCell, 'e');
    await tableMenu(p, 'Hapus kolom');
    assert.deepEqual(await grid(p), [['#', '#Judul|1x3'], ['', '', '', ''], ['', 'r', '', 'f']]);
    // Tab in the last cell adds a row under the grid; typing goes into its first cell.
    await p.run(caretInCell, 'f');
    await p.press('Tab');
    await p.type('t');
    assert.deepEqual((await grid(p)).slice(-1), [['t', '', '', '']]);
    await tableMenu(p, 'Hapus tabel');
    assert.equal(await p.run(() => document.querySelectorAll('#page table').length), 0);
    assert.match(await p.run(() => document.getElementById('page').textContent), /akhir/);
  },

  async 'the last row or column deletes the table, and huge spans are clamped'(p) {
    await p.run(openDoc, '<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table><table><tbody><tr><td>c</td></tr><tr><td>d</td></tr></tbody></table><p>x</p>');
    await p.run(caretInCell, 'a');
    await p.click('#tblTools [data-c="drow"]');
    await p.run(caretInCell, 'c');
    await p.click('#tblTools [data-c="dcol"]');
    assert.equal(await p.run(() => document.querySelectorAll('#page table').length), 0);
    await p.run(openDoc, '<table><tbody><tr><td rowspan="65534" colspan="1000">a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table><p>x</p>');
    const g = await p.run(() => { const g = tblGrid(document.querySelector('#page table')); return { rows: g.occ.length, cols: g.cols }; });
    assert.deepEqual(g, { rows: 2, cols: 1001 });
    await p.run(caretInCell, 'c');
    await p.press('Tab');
    const after = await p.run(() => { const t = document.querySelector('#page table'); const g = tblGrid(t); return { rows: t.rows.length, cols: g.cols, rs: t.rows[0].cells[0].rowSpan }; });
    assert.deepEqual(after, { rows: 3, cols: 1001, rs: 2 });
    // The file carries only the two columns that take room.
    const xml = await p.run(async () => (await JSZip.loadAsync(await buildDocx())).file('word/document.xml').async('string'));
    assert.equal(xml.match(/<w:gridCol /g).length, 2);
  },

  async 'cell colours, borders, equal widths and the header row'(p) {
    await p.run(openDoc, '<table width="500"><colgroup><col width="400"><col width="50"><col width="50"></colgroup><tbody>' +
      '<tr><td width="400">a</td><td width="50">b</td><td>c</td></tr><tr><td colspan="2">d</td><td>e</td></tr></tbody></table><p>x</p>');
    await p.click(cellCss(1, 1));
    await shiftClick(p, cellCss(1, 2));
    await p.run(() => { const i = document.getElementById('dTsIn'); i.value = '#ff0000'; return true; });
    await p.click('#tblTools [data-c="tshade"]');
    const bg = await p.run(() => Array.from(document.querySelectorAll('#page td')).map((c) => c.style.backgroundColor));
    assert.deepEqual(bg, ['rgb(255, 0, 0)', 'rgb(255, 0, 0)', '', '', '']);
    await p.click(cellCss(1, 1));
    await tableMenu(p, 'Hapus warna sel');
    assert.equal(await p.run(() => document.querySelector('#page td').getAttribute('style')), null);
    await tableMenu(p, 'Tanpa garis (untuk tanda tangan / tata letak)');
    assert.equal(await p.run(() => document.querySelector('#page table').className), 'nob');
    await barMenu(p, 'Tampilkan garis tabel');
    assert.equal(await p.run(() => document.querySelector('#page table').hasAttribute('class')), false);
    await tableMenu(p, 'Samakan lebar kolom');
    const w = await p.run(() => {
      const t = document.querySelector('#page table');
      const cells = Array.from(t.querySelectorAll('td'));
      return { css: cells.map((c) => c.style.width), attrs: cells.filter((c) => c.hasAttribute('width')).length, cols: t.querySelectorAll('col').length,
        shown: cells.slice(0, 3).map((c) => Math.round(c.getBoundingClientRect().width)) };
    });
    assert.deepEqual(w.css, ['33.33%', '33.33%', '33.33%', '66.67%', '33.33%']);
    assert.equal(w.attrs + w.cols, 0);
    assert.ok(Math.max(...w.shown) - Math.min(...w.shown) <= 2, 'columns are shown equally wide: ' + w.shown);
    await tableMenu(p, 'Baris judul (tebal & berwarna)');
    assert.deepEqual(await grid(p), [['#a', '#b', '#c'], ['d|1x2', 'e']]);
    await barMenu(p, 'Baris judul (tebal & berwarna)');
    assert.deepEqual(await grid(p), [['a', 'b', 'c'], ['d|1x2', 'e']]);
    // Outside cells the table items of the menu bar are disabled.
    await p.run(() => { const t = document.querySelector('#page p'); const r = document.createRange(); r.setStart(t, 0); getSelection().removeAllRanges(); getSelection().addRange(r); return true; });
    await p.click('#mb-doc [data-m="5"]');
    await p.waitForSelector('.menu');
    const dis = await p.run(() => Array.from(document.querySelectorAll('.menu .mi')).map((b) => b.disabled));
    assert.deepEqual(dis, [false, ...new Array(15).fill(true)]);
    await p.press('Escape');
  },

  async 'a picture put on its own line with the picture bar is its own aligned paragraph in the file'(p) {
    const src = await p.run(pngOf, { w: 80, h: 40 });
    // [bar button, the alignment of the picture's paragraph in the file]
    for (const [button, jc] of [['center', 'center'], ['right', 'right'], ['left', 'left']]) {
      await p.run(openDoc, `<p>Awal</p><p><img src="${src}" style="width: 80px;">Teks setelah gambar</p>`);
      await p.click('#page img');
      await p.click(`#imgbar [data-a="${button}"]`);
      const paras = await p.run(async () => {
        const xml = await (await JSZip.loadAsync(await buildDocx())).file('word/document.xml').async('string');
        return Array.from(xml.matchAll(/<w:p>(.*?)<\/w:p>/g)).map((m) => {
          const jcOf = /<w:jc w:val="(\w+)"\/>/.exec(m[1]);
          const text = Array.from(m[1].matchAll(/<w:t xml:space="preserve">([^<]*)</g)).map((t) => t[1]).join('');
          return (m[1].includes('<w:drawing>') ? '[gambar]' : '') + text + (jcOf ? ' @' + jcOf[1] : '');
        });
      });
      assert.deepEqual(paras, ['Awal', '[gambar] @' + jc, 'Teks setelah gambar'], button);
    }
    // Floating beside the text, it stays in the text's paragraph.
    await p.run(openDoc, `<p><img src="${src}" style="width: 80px;">Teks di samping</p>`);
    await p.click('#page img');
    await p.click('#imgbar [data-a="fl"]');
    const n = await p.run(async () => ((await (await JSZip.loadAsync(await buildDocx())).file('word/document.xml').async('string')).match(/<w:p>/g) || []).length);
    assert.equal(n, 1);
  },

  async 'picture bar, corner handles and moving by drag'(p) {
    const src = await p.run(pngOf, { w: 200, h: 100 });
    await p.run(openDoc, `<p>satu <img src="${src}" style="width:200px"></p><p>dua tiga empat</p><p>lima</p>`);
    await p.click('#page img');
    const shown = await p.run(() => ({ bar: !document.getElementById('imgbar').hidden, fr: !document.getElementById('imgfr').hidden, sel: document.querySelector('#page img').classList.contains('sel') }));
    assert.deepEqual(shown, { bar: true, fr: true, sel: true });
    await p.click('#imgbar [data-a="fl"]');
    assert.deepEqual(await p.run(() => { const i = document.querySelector('#page img'); return [[...i.classList].sort().join(' '), i.style.width]; }), ['fl sel', '40%']);
    await p.click('#imgbar [data-w="50"]');
    await p.click('#imgbar [data-a="fl"]');
    await p.click('#imgbar [data-a="fl"]');
    assert.deepEqual(await p.run(() => { const i = document.querySelector('#page img'); return [[...i.classList].sort().join(' '), i.style.width]; }), ['fl sel', '50%']);
    await p.click('#imgbar [data-a="center"]');
    assert.deepEqual(await p.run(() => { const s = document.querySelector('#page img').style; return [s.display, s.marginLeft, s.marginRight]; }), ['block', 'auto', 'auto']);
    await p.click('#imgbar [data-a="frame"]');
    assert.equal(await p.run(() => document.querySelector('#page img').style.border), '1px solid rgb(85, 85, 85)');
    assert.equal(await p.run(() => document.activeElement.id), 'page');
    // Corner handles: wider by the pointer's movement, never under 20 px or over the text width.
    await p.run(() => { document.querySelector('#page img').style.width = '200px'; imgPlace(); return true; });
    const se = await centre(p, '#imgfr .se');
    await drag(p, se, { x: se.x + 40, y: se.y });
    assert.equal(await p.run(() => document.querySelector('#page img').style.width), '240px');
    const nw = await centre(p, '#imgfr .nw');
    await drag(p, nw, { x: nw.x + 400, y: nw.y });
    assert.equal(await p.run(() => document.querySelector('#page img').style.width), '20px');
    const se2 = await centre(p, '#imgfr .se');
    const edge = await p.run(() => document.documentElement.clientWidth - 2);
    await drag(p, se2, { x: edge, y: se2.y });
    const max = await p.run(() => [document.querySelector('#page img').style.width, Math.round(imgTextWidth()) + 'px']);
    assert.equal(max[0], max[1]);
    await p.run(() => { const i = document.querySelector('#page img'); i.removeAttribute('style'); i.style.width = '60px'; imgHide(); return true; });
    // A press that moves less than 6 px does not move the picture.
    const at = await centre(p, '#page img');
    await drag(p, at, { x: at.x + 3, y: at.y + 2 });
    assert.match(await p.run(() => document.querySelector('#page p').innerHTML), /^satu <img/);
    // Dropped after "tiga": the picture moves there.
    const to = await p.run(() => {
      const t = document.querySelectorAll('#page p')[1].firstChild;
      const r = document.createRange();
      r.setStart(t, 8);
      r.setEnd(t, 9);
      const b = r.getBoundingClientRect();
      return { x: b.left + 1, y: b.top + b.height / 2 };
    });
    await drag(p, await centre(p, '#page img'), to);
    const moved = await p.run(() => Array.from(document.querySelectorAll('#page p')).map((e) => e.innerHTML.replace(/<img[^>]*>/, '[G]')));
    assert.deepEqual(moved, ['satu ', 'dua tiga[G] empat', 'lima']);
    assert.equal(await p.run(() => document.querySelector('#page img').style.opacity), '');
    await p.click('#page img');
    await p.click('#imgbar [data-a="del"]');
    assert.equal(await p.run(() => document.querySelectorAll('#page img').length), 0);
    assert.equal(await p.run(() => document.getElementById('imgbar').hidden), true);
  },

  async 'export is the same at every zoom and holds only characters XML allows'(p) {
    await p.run(openDoc, '<p style="margin-left:40px">geser \u0001\u000b<span>\ud800</span>x</p><table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>' +
      `<p><img src="${PNG_1}" style="width:100px"></p>`);
    const read = () => p.run(async () => {
      const zip = await JSZip.loadAsync(await buildDocx());
      return zip.file('word/document.xml').async('string');
    });
    const one = await read();
    await p.run(() => { docSetZoom(2); return true; });
    const two = await read();
    await p.run(() => { docSetZoom(1); return true; });
    const at = [...one].findIndex((c, i) => c !== two[i]);
    assert.equal(two, one, 'differs at ' + one.slice(at - 80, at + 40) + ' / ' + two.slice(at - 80, at + 40));
    assert.match(one, /<w:ind w:left="600"\/>/);
    assert.match(one, /<wp:extent cx="952500" cy="952500"\/>/);
    assert.doesNotMatch(one, /[\u0000-\u0008\u000B\u000C\u000E-\u001F]|[\uD800-\uDFFF]/);
    assert.match(one.replace(/<[^>]+>/g, ''), /geser x/);
  },
};
