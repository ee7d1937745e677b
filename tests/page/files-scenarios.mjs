// Open, save and print scenarios, written against the small page-like object of docs-scenarios.mjs
// (run, click, type, press, wait, waitForSelector, waitForFunction, fill, selectOption) so that
// the same steps run in Chromium and in WebKitGTK inside the real shell.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { openDoc, pickFile } from './docs-scenarios.mjs';

// A small .xlsx written by hand: a text with a character outside the basic plane, a number kept as
// text, a formula and a bold cell.
async function sampleXlsx() {
  const zip = new JSZip();
  const rel = (id, type, target) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${target}"/>`;
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>');
  zip.file('_rels/.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'officeDocument', 'xl/workbook.xml')}</Relationships>`);
  zip.file('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>');
  zip.file('xl/_rels/workbook.xml.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'worksheet', 'worksheets/sheet1.xml')}${rel('rId2', 'styles', 'styles.xml')}</Relationships>`);
  zip.file('xl/styles.xml', '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" applyFont="1"/></cellXfs></styleSheet>');
  zip.file('xl/worksheets/sheet1.xml', '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' +
    '<row r="1"><c r="A1" s="1" t="inlineStr"><is><t>Judul \u{1F600} tebal</t></is></c><c r="B1" t="inlineStr"><is><t>1.500</t></is></c></row>' +
    '<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f>A2*3</f><v>6</v></c></row></sheetData></worksheet>');
  return (await zip.generateAsync({ type: 'nodebuffer' })).toString('base64');
}

// In the page: picks bytes (base64) through the hidden file input.
function pickBytes({ name, b64 }) {
  const bin = atob(b64);
  const u8 = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
  const inp = document.getElementById('fileIn');
  const dt = new DataTransfer();
  dt.items.add(new File([u8], name));
  inp.files = dt.files;
  inp.dispatchEvent(new Event('change', { bubbles: true }));
  return true;
}

// In the page: the .xlsx of the workbook as base64.
async function builtXlsx() {
  const u8 = new Uint8Array(await (await buildXlsx()).arrayBuffer());
  let s = '';
  for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
  return btoa(s);
}

// In the page: shows the spreadsheet with the given cells ({ "r,c": text }) and print settings.
function openSheetWith({ cells, ps, colW }) {
  const sh = newSheet('Lembar1');
  for (const [k, v] of Object.entries(cells)) sh.cells[cellKeyOf(k)] = { v: String(v) };
  if (ps) sh.ps = ps;
  if (colW) sh.colW = colW;
  openItem('sheet', null);
  applyApp('sheet', { title: '', sheets: [sh], active: 0 });
  setApp('sheet');
  document.getElementById('gridwrap').focus();
  return true;
}

const paras = (n, words = 40) => Array.from({ length: n }, (_, i) => `<p>Paragraf ${i + 1} ${'kata '.repeat(words)}</p>`).join('');

async function previewReady(p) {
  await p.waitForSelector('#pv');
  await p.waitForFunction(() => / halaman$/.test((document.getElementById('pvInfo') || {}).textContent || ''));
  return p.run(() => document.querySelectorAll('#pvPages .ppg').length);
}

// Waits for a redraw after a settings change: the shown pages are replaced.
async function redrawn(p, change) {
  await p.run(() => { const f = document.querySelector('#pvPages .pvpg'); if (f) f.dataset.old = '1'; return true; });
  await change();
  await p.waitForFunction(() => !document.querySelector('#pvPages .pvpg[data-old]') && / halaman$/.test(document.getElementById('pvInfo').textContent));
}

// The preview skips laying out pages off screen, and the text of a page not laid out is empty;
// a sheet page gets its cells shortly after the preview shows.
const pageTexts = async (p) => {
  await p.waitForFunction(() => !document.querySelector('#pvPages[data-filling]'));
  return pageTextsNow(p);
};
const pageTextsNow = (p) => p.run(() => Array.from(document.querySelectorAll('#pvPages .pvpg')).map((w) => { w.style.contentVisibility = 'visible'; return w.querySelector('.ppg').innerText; }));

export const FILE_SCENARIOS = {
  async 'Ctrl+P opens the preview; paper, orientation and margins are stored and redrawn; Escape closes it'(p) {
    await p.run(openDoc, paras(40));
    await p.click('#page');
    await p.press('Control+p');
    assert.ok(await previewReady(p) >= 2);
    assert.equal(await p.run(() => document.getElementById('pvMp').value), 'Normal');

    await redrawn(p, () => p.selectOption('#pvSz', 'F4'));
    assert.equal(await p.run(() => S.doc.ps.sz), 'F4');
    const n1 = await p.run(() => document.querySelectorAll('#pvPages .ppg').length);
    await redrawn(p, () => p.selectOption('#pvOr', 'l'));
    const land = await p.run(() => {
      const g = document.querySelector('#pvPages .ppg');
      return { w: g.offsetWidth, h: g.offsetHeight, n: document.querySelectorAll('#pvPages .ppg').length, or: S.doc.ps.or };
    });
    assert.equal(land.or, 'l');
    assert.ok(Math.abs(land.w - 330 * 96 / 25.4) < 2 && land.h < land.w, JSON.stringify(land));
    assert.ok(land.n >= 1 && n1 >= 1);

    // A decimal comma, something that is no number, and a value above 8 cm.
    await redrawn(p, () => p.fill('#pvT', '2,54'));
    assert.equal(await p.run(() => S.doc.ps.mt), 25.4);
    assert.equal(await p.run(() => document.getElementById('pvMp').value), '');
    await redrawn(p, () => p.fill('#pvB', 'abc'));
    assert.equal(await p.run(() => S.doc.ps.mb), 0);
    await redrawn(p, () => p.fill('#pvL', '9'));
    assert.equal(await p.run(() => S.doc.ps.ml), 80);
    await redrawn(p, () => p.selectOption('#pvMp', 'Sempit'));
    assert.deepEqual(await p.run(() => [S.doc.ps.mt, S.doc.ps.mb, S.doc.ps.ml, S.doc.ps.mr, document.getElementById('pvT').value]),
      [12.7, 12.7, 12.7, 12.7, '1,27']);

    await p.press('Escape');
    await p.waitForFunction(() => !document.getElementById('pv'));
    assert.equal(await p.run(() => document.activeElement && document.activeElement.id), 'page');
  },

  async 'Preview: a dialog over it keeps it on Escape, Tutup closes it, Cetak prints exactly the previewed pages'(p) {
    await p.run(openDoc, paras(12) + '<div class="pb" contenteditable="false"></div><div class="pb" contenteditable="false"></div>' + paras(2));
    await p.click('#tb-doc [data-c=print]');
    const n = await previewReady(p);
    await p.click('#pvHf');
    await p.waitForSelector('.ov .dlg');
    await p.press('Escape');
    await p.waitForFunction(() => !document.querySelector('.ov'));
    assert.ok(await p.run(() => !!document.getElementById('pv')), 'the preview stays under a closed dialog');

    await p.run(() => {
      window.__printedPages = 0;
      new MutationObserver(() => {
        window.__printedPages = Math.max(window.__printedPages, document.querySelectorAll('#printArea > .ppg').length);
        window.__pageRule = document.getElementById('pageStyle').textContent || window.__pageRule;
      }).observe(document.getElementById('printArea'), { childList: true });
      return true;
    });
    await p.click('#pvPrint');
    await p.waitForFunction(() => window.__printedPages > 0);
    // The hint names the way to a PDF file that the print dialog in use offers.
    assert.match(await p.run(() => (SHELL ? 'shell ' : 'browser ') + document.getElementById('toast').textContent),
      /^(shell Di dialog cetak, pilih "Cetak sebagai Berkas"|browser Di dialog cetak, pilih "Simpan sebagai PDF") untuk membuat PDF$/);
    assert.equal(await p.run(() => window.__printedPages), n);
    assert.match(await p.run(() => window.__pageRule || ''), /@page\{size:210mm 297mm;margin:0\}/);
    assert.ok(await p.run(() => !!document.getElementById('pv')), 'printing leaves the preview open');
    await p.click('#pvClose');
    await p.waitForFunction(() => !document.getElementById('pv'));
  },

  async 'Pagination: heads repeat, numbering continues, breaks never leave an empty page, nothing is cut'(p) {
    const rows = Array.from({ length: 90 }, (_, i) => `<tr><td>baris ${i + 1}</td><td>isi</td></tr>`).join('');
    const items = Array.from({ length: 70 }, (_, i) => `<li>butir ${i + 1}</li>`).join('');
    const long = 'panjang '.repeat(2500).trim();
    const html = `<table><thead><tr><th>Kepala A</th><th>B</th></tr><tr><th>Kepala 2</th><th>C</th></tr></thead><tbody>${rows}</tbody></table>`
      + `<div class="pb" contenteditable="false"></div><div class="pb" contenteditable="false"></div>`
      + `<ol>${items}</ol><p>${long}</p><p>akhir</p>`;
    await p.run(openDoc, html);
    await p.click('#page');
    await p.press('Control+p');
    await previewReady(p);
    const info = await p.run(() => Array.from(document.querySelectorAll('#pvPages .ppg')).map((g) => {
      g.parentElement.style.contentVisibility = 'visible';
      const body = g.querySelector('.pbody');
      const last = body.lastElementChild;
      return {
        heads: Array.from(body.querySelectorAll('thead tr')).length,
        headText: body.querySelector('table') ? body.querySelector('table').rows[0].innerText : '',
        rows: body.querySelectorAll('tbody tr').length,
        olStart: body.querySelector('ol') ? body.querySelector('ol').start : null,
        lis: body.querySelectorAll('li').length,
        fits: !last || last.offsetTop + last.offsetHeight <= body.clientHeight + 1,
        words: (body.innerText.match(/panjang/g) || []).length,
        text: body.innerText.trim().slice(0, 20),
        all: body.innerText.trim(),
      };
    }));
    const tablePages = info.filter((x) => x.rows);
    assert.ok(tablePages.length >= 2);
    assert.match(tablePages[0].headText, /Kepala A/);
    for (const t of tablePages.slice(1)) {
      assert.equal(t.heads, 2, 'both head rows repeat');
      assert.match(t.headText, /Kepala A/);
    }
    assert.equal(tablePages.reduce((s, t) => s + t.rows, 0), 92, 'every row once, the head rows once on the first page');
    const listPages = info.filter((x) => x.lis);
    assert.ok(listPages.length >= 2);
    let seen = 0;
    for (const l of listPages) {
      assert.equal(l.olStart, seen + 1);
      seen += l.lis;
    }
    assert.equal(seen, 70);
    assert.ok(info.every((x) => x.text !== '' || x.rows || x.lis), 'no empty page');
    assert.equal(info.reduce((s, x) => s + x.words, 0), 2500, 'the long paragraph goes on over pages, word for word');
    assert.ok(info.filter((x) => x.words).length >= 2);
    assert.ok(info.every((x) => x.fits), JSON.stringify(info.map((x) => x.fits)));
    assert.match(info[info.length - 1].all, /akhir$/);
  },

  async 'Pagination: a page that starts with a heading is filled down to its bottom margin'(p) {
    // Landscape A4: a heading, a block that leaves just room for one more line below, that line;
    // twice, the second time after a page break. A printed page drops its first block's top margin.
    await p.run(openDoc, '<h1>Judul Laporan</h1>');
    const m = await p.run(() => {
      S.doc.ps = Object.assign(dps(), { or: 'l' });
      applyDocPage();
      const h = document.querySelector('#page h1');
      const c = pvConf('doc');
      return { h: h.offsetHeight, mb: parseFloat(getComputedStyle(h).marginBottom), ch: (c.H - c.mt - c.mb) * 96 / 25.4 };
    });
    const fill = Math.floor(m.ch - m.h - m.mb - 30 - 6);
    const part = `<h1>Judul Laporan</h1><p style="margin: 0px; height: ${fill}px;"><br></p><p style="margin: 0px; height: 30px;">Berikut</p>`;
    await p.run(openDoc, part + '<div class="pb" contenteditable="false"></div>' + part);
    await p.run(() => { S.doc.ps = Object.assign(dps(), { or: 'l' }); applyDocPage(); return true; });
    await p.click('#page');
    await p.press('Control+p');
    await previewReady(p);
    assert.deepEqual((await pageTexts(p)).map((t) => t.replace(/\s+/g, ' ').trim()), ['Judul Laporan Berikut', 'Judul Laporan Berikut']);
  },

  async 'Pagination: a picture taller than a page is scaled to fit; margins always leave room'(p) {
    const src = await p.run(() => {
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 400;
      c.getContext('2d').fillRect(0, 0, 40, 400);
      return c.toDataURL('image/png');
    });
    await p.run(openDoc, `<p>atas</p><p><img src="${src}" style="width:100%"></p><p>bawah</p>`);
    await p.run(() => { S.doc.ps = Object.assign(dps(), { mt: 80, mb: 80, ml: 80, mr: 80 }); applyDocPage(); return true; });
    await p.click('#tb-doc [data-c=print]');
    await previewReady(p);
    const r = await p.run(() => {
      const img = document.querySelector('#pvPages .ppg img');
      const body = img.closest('.pbody');
      return { ih: img.offsetHeight, bh: body.clientHeight, bw: body.clientWidth };
    });
    assert.ok(r.bh > 50 && r.bw > 50, JSON.stringify(r));
    assert.ok(r.ih <= r.bh && r.ih > r.bh / 2, JSON.stringify(r));
  },

  async 'Sheet preview: column bands, fit to width, repeated rows, grid lines; an empty sheet is one page'(p) {
    const cells = {};
    for (let r = 0; r < 120; r++) for (let c = 0; c < 14; c++) cells[`${r},${c}`] = `R${r + 1}C${c + 1}`;
    await p.run(openSheetWith, { cells, ps: { rep: 2 } });
    await p.press('Control+p');
    const n = await previewReady(p);
    const texts = await pageTexts(p);
    assert.ok(n >= 4 && n % 2 === 0, `pages ${n}`);
    // Down the first band of columns, then down the next.
    assert.match(texts[0], /R1C1/);
    assert.match(texts[n / 2], /R1C\d+/);
    assert.doesNotMatch(texts[n / 2], /R1C1\b/);
    for (const t of texts) assert.match(t, /R1C\d+[\s\S]*R2C/, 'the two repeated rows head every page');
    await redrawn(p, () => p.selectOption('#pvFit', 'w'));
    const fit = await pageTexts(p);
    assert.ok(fit.length <= n / 2, `${fit.length} pages fitted to width`);
    for (const t of fit) assert.match(t, /R\d+C1\b[\s\S]*R\d+C14\b/, 'every column on every page');
    assert.equal(await p.run(() => cur().ps.fit), 'w');
    await redrawn(p, () => p.click('#pvGrid'));
    assert.equal(await p.run(() => cur().ps.grid), 1);
    await p.click('#pvClose');

    await p.run(openSheetWith, { cells: {} });
    await p.press('Control+p');
    assert.equal(await previewReady(p), 1);
    await p.press('Escape');
  },

  async 'Sheet preview: page breaks fall where a layout of the whole table puts every row'(p) {
    // Rows of many kinds: taller fonts, another face, wrapped text, borders, set heights, merges
    // across rows and columns, hidden rows.
    await p.run(() => {
      const sh = newSheet('Lembar1');
      for (let r = 0; r < 300; r++) {
        for (let c = 0; c < 8; c++) {
          const s = {};
          if (r % 7 === 0 && c === 2) s.fs = 18;
          if (r % 17 === 0 && c === 4) s.ff = 'Georgia';
          if (r % 19 === 0 && c === 5) s.bd = 1;
          if (r % 29 === 0 && c === 6) s.bo = { b: 3 };
          if (r % 11 === 0 && c === 3) s.wr = 1;
          const v = s.wr ? 'teks yang dibungkus '.repeat(1 + (r % 4)) : `r${r}c${c}`;
          sh.cells[CK(r, c)] = Object.keys(s).length ? { v, s } : { v };
        }
      }
      sh.rowH = {};
      for (let r = 0; r < 300; r += 9) sh.rowH[r] = 40;
      sh.merges = [[30, 0, 33, 1], [100, 2, 101, 4], [250, 6, 260, 6]];
      sh.hr = { 50: 1, 51: 1 };
      openItem('sheet', null);
      applyApp('sheet', { title: '', sheets: [sh], active: 0 });
      setApp('sheet');
      return true;
    });
    const diff = await p.run(() => {
      const m = sheetPrintModel();
      const box = measureBox(sheetTableHTML(m, 0, m.widths.length, m.rows), 'width:max-content', '');
      const table = box.querySelector('table');
      const top = table.getBoundingClientRect().top;
      const full = Array.from(table.rows, (tr) => { const q = tr.getBoundingClientRect(); return [q.top - top, q.bottom - top]; });
      const width = table.getBoundingClientRect().width;
      box.remove();
      const { ry, tw } = sheetRowYs(m);
      let worst = Math.abs(tw - width);
      for (let i = 0; i < full.length; i++) worst = Math.max(worst, Math.abs(full[i][0] - ry[i][0]), Math.abs(full[i][1] - ry[i][1]));
      return { rows: ry.length, worst };
    });
    assert.deepEqual(diff, { rows: 298, worst: 0 });
    await p.press('Control+p');
    assert.ok(await previewReady(p) > 1);
    await p.press('Escape');
  },

  async 'A project opens through the picker after confirming; only what it filled is marked saved'(p) {
    await p.run(openDoc, '<p>dokumen lama</p>');
    const project = JSON.stringify({
      app: 'tamvela', schema: 2,
      sheet: { title: 'Anggaran', file: '/etc/passwd', sheets: [{ name: 'Lembar1', cells: { '0,0': { v: 'dari proyek' } } }], active: 0 },
    });
    // Declining changes nothing and says nothing.
    await p.run(pickFile, { name: 'rencana.dovira.json', text: project });
    await p.waitForSelector('.ov .dlg');
    assert.match(await p.run(() => document.querySelector('.ov .dlg').innerText), /Buka proyek\?[\s\S]*rencana\.dovira\.json/);
    await p.click('.ov .dlg [data-r=no]');
    await p.waitForFunction(() => !document.querySelector('.ov'));
    assert.equal(await p.run(() => S.app), 'doc');
    assert.match(await p.run(() => document.getElementById('page').innerText), /dokumen lama/);

    await p.run(pickFile, { name: 'rencana.dovira.json', text: project });
    await p.waitForSelector('.ov .dlg');
    await p.click('.ov .dlg [data-r=ok]');
    await p.waitForFunction(() => S.app === 'sheet');
    const st = await p.run(() => ({
      v: cur().cells[CK(0, 0)].v, file: S.sheet.file === undefined ? 'none' : S.sheet.file, sheetUnsaved: UNSAVED.sheet,
      orphans: ['doc', 'sheet', 'deck'].flatMap((a) => OPEN[a].filter((id) => id !== CUR[a] && !TABS[id])),
      doc: (TABS[OPEN.doc.find((id) => id !== CUR.doc)] || { data: S.doc }).data.html,
    }));
    assert.equal(st.v, 'dari proyek');
    assert.equal(st.file, 'none', 'a remembered path inside a project is dropped');
    assert.equal(st.sheetUnsaved, false);
    assert.deepEqual(st.orphans, []);
    assert.match(st.doc, /dokumen lama/, 'the document was left as it was');

    // A stored work state is not a project.
    await p.run(pickFile, { name: 'state.json', text: JSON.stringify({ app: 'dovira', schema: 2, recent: [], doc: { html: '<p>x</p>' } }) });
    await p.waitForFunction(() => /Berkas tidak bisa dibuka: state\.json/.test(document.getElementById('toast').textContent));
    assert.equal(await p.run(() => !!document.querySelector('.ov')), false);
  },

  async 'A spreadsheet file opens through the picker; the .xlsx written back is valid UTF-8 and well-formed XML'(p) {
    await p.run(pickBytes, { name: 'sampel.xlsx', b64: await sampleXlsx() });
    await p.waitForFunction(() => S.app === 'sheet' && /^Dibuka: sampel\.xlsx$/.test(document.getElementById('toast').textContent));
    const opened = await p.run(() => ({ a1: cur().cells[CK(0, 0)].v, bold: cur().cells[CK(0, 0)].s.b, b1: [dispText(0, 0, 1), typeof cellVal(0, 0, 1)],
      b2: cur().cells[CK(1, 1)].v, shown: dispText(0, 1, 1), unsaved: UNSAVED.sheet }));
    assert.deepEqual(opened, { a1: 'Judul \u{1F600} tebal', bold: 1, b1: ['1.500', 'string'], b2: '=A2*3', shown: '6', unsaved: false });
    // A note cut mid-pair by an earlier version of the page: the writer must not pass on half a character.
    await p.run(() => {
      const wb = JSON.parse(JSON.stringify(S.sheet));
      wb.sheets[0].cells[CK(2, 0)] = { v: 'x', n: 'awal \ud83d' };
      applyApp('sheet', wb);
      persistSoon();
      return true;
    });
    const zip = await JSZip.loadAsync(Buffer.from(await p.run(builtXlsx), 'base64'));
    const dir = mkdtempSync(join(tmpdir(), 'dovira-xlsx-parts-'));
    for (const name of Object.keys(zip.files).filter((n) => /\.(xml|rels|vml)$/.test(n))) {
      const bytes = await zip.file(name).async('nodebuffer');
      new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      const f = join(dir, name.replace(/[/[\]]/g, '_'));
      writeFileSync(f, bytes);
      execFileSync('xmllint', ['--noout', f], { stdio: 'pipe' });
    }
    const sheet = await zip.file('xl/worksheets/sheet1.xml').async('string');
    assert.match(sheet, /<c r="A1" s="\d+" t="inlineStr"><is><t xml:space="preserve">Judul \u{1F600} tebal<\/t><\/is><\/c>/u);
    assert.match(sheet, /<c r="B2"><f>A2\*3<\/f><v>6<\/v><\/c>/);
    assert.match(await zip.file('xl/comments1.xml').async('string'), /awal \ufffd/);
  },
};
