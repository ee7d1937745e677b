// Document editor scenarios, written against a small page-like object so that the same steps run in
// Chromium (playwright) and in WebKitGTK (WebDriver):
//   p.run(fn, arg)  run fn(arg) in the page, resolve its JSON-able result (promises are awaited)
//   p.click(css)    a real mouse click on an element
//   p.type(text)    real key presses into the focused element
//   p.press(chord)  one key chord such as "Control+b"
//   p.wait(ms)      let time pass
//   p.waitForSelector(css)              wait for a visible element
//   p.waitForFunction(fn, arg, {timeout}) wait until fn(arg) is true in the page
//   p.reload()      reload and wait for the page to be ready
import assert from 'node:assert/strict';
import { CASES as CLEAN_CASES } from './docs-clean-cases.mjs';
import { loadavg, cpus } from 'node:os';
import { buildDoc, streamsOf, writeStreams, S as SPRM, picf, pngBlip, FIB_LW, FIB_PAIRS, PAIR } from './doc-fixtures.mjs';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

// In the page: show the document app with the given markup as a fresh document.
function openDoc(html) {
  document.body.classList.remove('onhome');
  if (typeof CUR === 'undefined') {
    // Without the tabs code the page has no items yet: stand in for one shown document.
    window.CUR = { doc: 'uji1', sheet: null, deck: null };
    window.DIRTY = {};
    window.UNSAVED = {};
  }
  if (typeof startItem === 'function') startItem('doc');
  S.app = 'doc';
  S.doc = sanitizeDoc({ html, title: 'Uji' });
  if (typeof applyApp === 'function') applyApp('doc', S.doc);
  else { docLoadHTML(S.doc.html); applyDocPage(); }
  const sec = document.getElementById('app-doc');
  if (sec) sec.classList.add('on');
  // A long document goes in a slice per task: the scenario starts once it is whole.
  if (typeof docLoading !== 'function' || !docLoading()) return true;
  return new Promise((ok) => {
    const t = setInterval(() => { if (!docLoading()) { clearInterval(t); ok(true); } }, 10);
  });
}

// In the page: picks a file through the hidden file input, as the browser's picker hands it over.
function pickFile({ name, text }) {
  const inp = document.getElementById('fileIn');
  const dt = new DataTransfer();
  dt.items.add(new File([text], name));
  inp.files = dt.files;
  inp.dispatchEvent(new Event('change', { bubbles: true }));
  return true;
}

// In the page: select the first occurrence of text (within one text node), or put the caret at its
// end when collapse is set.
function select({ text, collapse }) {
  const page = document.getElementById('page');
  const w = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    const i = n.data.indexOf(text);
    if (i < 0) continue;
    page.focus();
    const r = document.createRange();
    r.setStart(n, collapse ? i + text.length : i);
    r.setEnd(n, i + text.length);
    const sel = getSelection();
    sel.removeAllRanges();
    sel.addRange(r);
    savedRange = r.cloneRange();
    return true;
  }
  return false;
}

const html = (p) => p.run(() => document.getElementById('page').innerHTML);
const styleOf = (p, text) => p.run((t) => {
  const w = document.createTreeWalker(document.getElementById('page'), NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (!n.data.includes(t)) continue;
    const cs = getComputedStyle(n.parentElement);
    return { weight: cs.fontWeight, style: cs.fontStyle, size: cs.fontSize, color: cs.color, tag: n.parentElement.closest('h1,h2,h3,p,li,blockquote,pre').tagName };
  }
  return null;
}, text);

// Waits (at most a few seconds) for a page condition that timers bring about; the assertions
// after it say what was wrong when it never came.
const settled = (p, fn) => p.waitForFunction(fn, undefined, { timeout: 5000 }).catch(() => {});

// Accept the open dialog after filling fields: {selector: value}.
async function fillDialog(p, fields, button = '.dlg .btn.pri') {
  await p.waitForSelector('.dlg');
  await p.run(({ fields }) => {
    const dlg = document.querySelector('.dlg');
    for (const [sel, v] of Object.entries(fields)) {
      const el = dlg.querySelector(sel);
      if (el.type === 'checkbox') el.checked = !!v; else el.value = v;
      el.dispatchEvent(new Event('change', { bubbles: true }));
    }
    return true;
  }, { fields });
  await p.click(button);
  await p.wait(50);
}


const DOC_BARS = ['Berkas', 'Edit', 'Tampilan', 'Sisipkan', 'Format', 'Tabel', 'Alat'];

// Opens a menu of the document's menu bar and clicks the item with that label, as a user does.
async function menuPick(p, bar, label) {
  await p.click(`#mb-doc [data-m="${DOC_BARS.indexOf(bar)}"]`);
  await p.waitForSelector('.menu .mi');
  const k = await p.run((l) => 1 + Array.from(document.querySelector('.menu').children)
    .findIndex((b) => b.querySelector('.ml') && b.querySelector('.ml').textContent === l), label);
  assert.ok(k > 0, `menu ${bar} has no item ${label}`);
  await p.click(`.menu > :nth-child(${k})`);
  await p.wait(50);
}

// Undo through each control a user has for it, in turn.
const UNDO_WAYS = [
  async (p) => p.press('Control+z'),
  async (p) => p.click('#tb-doc [data-c=undo]'),
  async (p) => menuPick(p, 'Edit', 'Urungkan'),
];
const REDO_WAYS = [
  async (p) => p.press('Control+y'),
  async (p) => p.click('#tb-doc [data-c=redo]'),
  async (p) => menuPick(p, 'Edit', 'Ulangi'),
];

// Editor commands as the user reaches them: [name, markup, text to select (or to put the caret
// after, with a trailing "|"), the action].
const UNDO_CASES = [
  ['bold button', '<p>satu dua</p>', 'dua', (p) => p.click('#tb-doc [data-c=bold]')],
  ['page break button', '<p>satu dua</p>', 'satu|', (p) => p.click('#tb-doc [data-c=pb]')],
  ['rule button', '<p>satu dua</p>', 'satu|', (p) => p.click('#tb-doc [data-c=insertHorizontalRule]')],
  ['numbered list button', '<p>satu</p><p>dua</p>', 'dua|', (p) => p.click('#tb-doc [data-c=insertOrderedList]')],
  ['remove format button', '<p>satu <b><a href="https://x.id">dua</a></b></p>', 'dua', (p) => p.click('#tb-doc [data-c=removeFormat]')],
  ['size select', '<p>satu dua</p>', 'dua', (p) => p.run(() => { const s = document.getElementById('dSize'); s.value = '24'; s.dispatchEvent(new Event('change')); return true; })],
  ['block select', '<p>satu dua</p>', 'dua|', (p) => p.run(() => { const s = document.getElementById('dBlock'); s.value = 'h2'; s.dispatchEvent(new Event('change')); return true; })],
  ['letter case from the Format menu', '<p>satu dua</p>', 'dua', (p) => menuPick(p, 'Format', 'HURUF KAPITAL SEMUA')],
  ['line spacing from the Format menu', '<p>satu dua</p>', 'dua|', (p) => menuPick(p, 'Format', 'Spasi baris 2')],
  ['first-line indent from the Format menu', '<p>satu dua</p>', 'dua|', (p) => menuPick(p, 'Format', 'Inden baris pertama (1,27 cm)')],
  ['paragraph spacing from the Format menu', '<p>satu dua</p>', 'dua|', (p) => menuPick(p, 'Format', 'Tanpa jarak antar paragraf')],
  ['list style from the Format menu', '<p>satu</p><p>dua</p>', 'dua|', (p) => menuPick(p, 'Format', 'Penomoran a. b. c.')],
  ['bullets from the Format menu', '<ol><li>satu</li></ol>', 'satu|', (p) => menuPick(p, 'Format', 'Poin ▪ (kotak)')],
  ['table of contents from the Insert menu', '<h1>Bab</h1><p>isi</p>', 'isi|', (p) => menuPick(p, 'Sisipkan', 'Daftar isi')],
  ['page break from the Insert menu', '<p>satu dua</p>', 'satu|', (p) => menuPick(p, 'Sisipkan', 'Pemisah halaman')],
  ['table from the Insert menu', '<p>satu dua</p>', 'dua|', async (p) => { await menuPick(p, 'Sisipkan', 'Tabel…'); await fillDialog(p, { '[data-k=r]': '2', '[data-k=c]': '2' }); }],
  ['link from the Insert menu', '<p>satu dua</p>', 'dua', async (p) => { await menuPick(p, 'Sisipkan', 'Tautan…'); await fillDialog(p, { '[data-k=url]': 'contoh.id' }); }],
  ['font size key', '<p>satu dua</p>', 'dua', (p) => p.press('Control+]')],
  ['alignment key', '<p>satu dua</p>', 'dua|', (p) => p.press('Control+e')],
  ['replace all in the find bar', '<p>satu dua satu</p>', 'dua|', async (p) => {
    await p.press('Control+f');
    await p.run(() => { document.getElementById('fq').value = 'satu'; document.getElementById('fr').value = 'tiga'; return true; });
    await p.click('#fAll');
    await p.click('#fClose');
  }],
];

// Types text and answers how many pauses the page saw in it. A pause in the typing ends its run of
// typing: on a loaded machine the keys may arrive with such pauses, and each one is one undo step
// more.
async function typeCountingPauses(p, text) {
  await p.run(() => {
    if (!window.__typePauses) {
      const pg = document.getElementById('page');
      const c = window.__typePauses = { n: 0, last: 0 };
      pg.addEventListener('beforeinput', () => { if (c.last && Date.now() - c.last >= DOC_TYPE_PAUSE - 300) c.n++; });
      pg.addEventListener('input', () => { c.last = Date.now(); });
    }
    Object.assign(window.__typePauses, { n: 0, last: 0 });
    return true;
  });
  await p.type(text);
  return p.run(() => window.__typePauses.n);
}

// The editor's commands as the user starts them: undo, lists, rules.
export const DOC_COMMAND_SCENARIOS = {

  async 'Ctrl+Z after a page break removes the break and keeps the earlier typing'(p) {
    await p.run(openDoc, '<p><br></p>');
    await p.click('#page');
    // An undo past the first step does nothing; the redos stop at the page break.
    const pauses = await typeCountingPauses(p, 'Tiga puluh satu huruf ada di sini');
    await p.press('Control+Enter');
    // A slow machine may pause between these keys too: each pause is a step of its own.
    const later = await typeCountingPauses(p, 'lanjut');
    for (let i = 0; i <= later; i++) await p.press('Control+z');
    assert.equal(await html(p), '<p>Tiga puluh satu huruf ada di sini</p><div class="pb" contenteditable="false"></div><p><br></p>');
    await p.press('Control+z');
    assert.equal(await html(p), '<p>Tiga puluh satu huruf ada di sini</p>');
    for (let i = 0; i <= pauses; i++) await p.press('Control+z');
    assert.doesNotMatch(await html(p), /Tiga/);
    const broken = '<p>Tiga puluh satu huruf ada di sini</p><div class="pb" contenteditable="false"></div><p><br></p>';
    for (let i = 0; i < pauses + 2 && await html(p) !== broken; i++) await p.press('Control+y');
    assert.equal(await html(p), broken);
    // The caret is back where the step left it, and typing goes on there.
    await p.type('x');
    assert.equal(await html(p), '<p>Tiga puluh satu huruf ada di sini</p><div class="pb" contenteditable="false"></div><p>x</p>');
  },

  async 'a click in the page or leaving it ends a run of typing, even with the caret back in place'(p) {
    await p.run(openDoc, '<p><br></p>');
    await p.click('#page');
    await p.type('satu');
    await p.click('#page');
    await p.press('End');
    const pauses = await typeCountingPauses(p, ' dua');
    for (let i = 0; i <= pauses; i++) await p.press('Control+z');
    assert.equal(await html(p), '<p>satu</p>');
    await p.type(' tiga');
    await p.run(() => { document.getElementById('fname').focus(); document.getElementById('page').focus(); return true; });
    await p.press('End');
    const more = await typeCountingPauses(p, ' empat');
    for (let i = 0; i <= more; i++) await p.press('Control+z');
    assert.equal(await html(p), '<p>satu tiga</p>');
  },

  async 'every editor command is one undo step, wherever the user starts it'(p) {
    let k = 0;
    for (const [name, markup, at, act] of UNDO_CASES) {
      await p.run(openDoc, markup);
      const collapse = at.endsWith('|');
      assert.ok(await p.run(select, { text: at.replace(/\|$/, ''), collapse }), name);
      await p.wait(50);
      const before = await html(p);
      await act(p);
      await p.wait(50);
      const after = await html(p);
      assert.notEqual(after, before, `${name}: changed nothing`);
      await UNDO_WAYS[k % 3](p);
      assert.equal(await html(p), before, `${name}: undo`);
      assert.equal(await p.run(() => document.activeElement.id), 'page', `${name}: focus after undo`);
      await REDO_WAYS[k % 3](p);
      assert.equal(await html(p), after, `${name}: redo`);
      k++;
    }
  },

  async 'Tab in a list item indents it, Shift+Tab outdents it, and typing goes on'(p) {
    await p.run(openDoc, '<ol><li>satu</li><li>dua</li></ol><p>akhir</p>');
    await p.run(select, { text: 'dua', collapse: true });
    const depth = () => p.run(() => {
      const w = document.createTreeWalker(document.getElementById('page'), NodeFilter.SHOW_TEXT);
      for (let n = w.nextNode(); n; n = w.nextNode()) {
        if (!n.data.includes('dua')) continue;
        let d = 0;
        for (let e = n.parentElement; e && e.id !== 'page'; e = e.parentElement) if (e.tagName === 'OL' || e.tagName === 'UL') d++;
        return d;
      }
      return -1;
    });
    await p.press('Tab');
    assert.equal(await depth(), 2, await html(p));
    assert.equal(await p.run(() => document.activeElement.id), 'page');
    await p.type('x');
    assert.match(await html(p), /duax/);
    await p.press('Shift+Tab');
    assert.equal(await depth(), 1, await html(p));
    await p.type('y');
    assert.match(await html(p), /duaxy/);
    assert.equal(await p.run(() => document.activeElement.id), 'page');
    // Outside lists Tab still puts two em spaces in.
    await p.run(select, { text: 'akhir', collapse: true });
    await p.press('Tab');
    assert.match(await html(p), /akhir\u2003\u2003/);
  },

  async 'a list made on an empty line or at the start of a paragraph takes the typing that follows'(p) {
    // [control, markup, the paragraph clicked (caret at its start), the page after typing "x"]
    const cases = [
      ['#tb-doc [data-c=insertUnorderedList]', '<p>satu</p><p><br></p>', 2, '<p>satu</p><ul><li>x</li></ul>'],
      ['#tb-doc [data-c=insertOrderedList]', '<p>satu</p><p><br></p><p>tiga</p>', 2, '<p>satu</p><ol><li>x</li></ol><p>tiga</p>'],
      ['#tb-doc [data-c=insertUnorderedList]', '<p>satu</p><p>dua</p>', 2, '<p>satu</p><ul><li>xdua</li></ul>'],
    ];
    for (const [control, markup, n, want] of cases) {
      await p.run(openDoc, markup);
      await p.run((k) => {
        const para = document.querySelectorAll('#page > p')[k - 1];
        const r = document.createRange();
        r.setStart(para, 0);
        document.getElementById('page').focus();
        getSelection().removeAllRanges();
        getSelection().addRange(r);
        return true;
      }, n);
      await p.click(control);
      assert.equal(await p.run(() => document.activeElement.id), 'page');
      await p.type('x');
      assert.equal(await html(p), want, `${control} on ${markup}`);
    }
  },

  async 'a list style from the Format menu on a paragraph that is no list yet gives that style'(p) {
    await p.run(openDoc, '<p>satu</p><p>dua</p><p>tiga</p><p>empat</p>');
    const steps = [
      ['satu', 'Penomoran I. II. III.', /^<ol style="list-style-type: upper-roman;"><li>satu<\/li><\/ol><p>dua<\/p>/],
      ['tiga', 'Poin ▪ (kotak)', /<p>dua<\/p><ul style="list-style-type: square;"><li>tiga<\/li><\/ul><p>empat<\/p>$/],
      ['empat', 'Penomoran a. b. c.', /<ul style="list-style-type: square;"><li>tiga<\/li><\/ul><ol style="list-style-type: lower-alpha;"><li>empat<\/li><\/ol>$/],
      ['dua', 'Poin ◦ (lingkaran)', /^<ol style="list-style-type: upper-roman;"><li>satu<\/li><\/ol><ul style="list-style-type: circle;"><li>dua<\/li><li>tiga<\/li><\/ul>/],
    ];
    for (const [at, item, want] of steps) {
      await p.run(select, { text: at, collapse: true });
      await menuPick(p, 'Format', item);
      assert.match(await html(p), want, `${item} at ${at}`);
    }
    await p.type('!');
    assert.match(await html(p), /<li>dua!<\/li>/);
  },

  async 'indenting a list item nests its list inside the item before it, and the file keeps every level'(p) {
    await p.run(openDoc, '<ol><li>satu</li><li>dua</li><li>tiga</li><li>empat</li></ol><p>akhir</p>');
    const steps = [
      ['dua', (q) => q.click('#tb-doc [data-c=indent]'), '<ol><li>satu<ol><li>dua</li></ol></li><li>tiga</li><li>empat</li></ol>'],
      ['tiga', (q) => q.press('Tab'), '<ol><li>satu<ol><li>dua</li><li>tiga</li></ol></li><li>empat</li></ol>'],
      ['tiga', (q) => q.click('#tb-doc [data-c=indent]'), '<ol><li>satu<ol><li>dua<ol><li>tiga</li></ol></li></ol></li><li>empat</li></ol>'],
      ['dua', (q) => q.press('Shift+Tab'), '<ol><li>satu</li><li>dua<ol><li>tiga</li></ol></li><li>empat</li></ol>'],
      ['dua', (q) => q.click('#tb-doc [data-c=indent]'), '<ol><li>satu<ol><li>dua<ol><li>tiga</li></ol></li></ol></li><li>empat</li></ol>'],
    ];
    for (const [at, act, want] of steps) {
      await p.run(select, { text: at, collapse: true });
      await act(p);
      assert.equal(await html(p), want + '<p>akhir</p>', at);
      assert.equal(await p.run(() => document.activeElement.id), 'page');
    }
    await p.type('x');
    assert.match(await html(p), /<li>duax<ol>/);
    // Outdenting an item in the middle keeps the items after it under it.
    await p.run(openDoc, '<ul><li>satu<ul><li>a</li><li>b</li><li>c</li></ul></li></ul>');
    await p.run(select, { text: 'b', collapse: true });
    await p.click('#tb-doc [data-c=outdent]');
    assert.equal(await html(p), '<ul><li>satu<ul><li>a</li></ul></li><li>b<ul><li>c</li></ul></li></ul>');
    // Every item is written at its level, also for a list straight inside a list (older documents).
    // An item that only carries a sub-list (the first item indented) writes no numbered empty line.
    await p.run(openDoc, '<ol><li>satu<ol><li>dua<ul><li>tiga</li></ul></li></ol></li><li>empat</li></ol><ul><li>lima</li><ol><li>enam</li></ol></ul>' +
      '<ul><li style="list-style-type: none;"><ul><li>tujuh</li></ul></li></ul>');
    const levels = await p.run(async () => {
      const xml = await (await JSZip.loadAsync(await buildDocx())).file('word/document.xml').async('string');
      return Array.from(xml.matchAll(/<w:ilvl w:val="(\d)"\/>.*?<w:t xml:space="preserve">([^<]*)</g)).map((m) => m[2] + m[1]);
    });
    assert.deepEqual(levels, ['satu0', 'dua1', 'tiga2', 'empat0', 'lima0', 'enam1', 'tujuh1']);
  },

  async 'a new table takes the text width and the caret its first cell'(p) {
    await p.run(openDoc, '<p>satu</p>');
    await p.run(select, { text: 'satu', collapse: true });
    await menuPick(p, 'Sisipkan', 'Tabel…');
    await fillDialog(p, { '[data-k=r]': '2', '[data-k=c]': '3' });
    assert.equal(await p.run(() => document.activeElement.id), 'page');
    await p.type('a');
    await p.press('Tab');
    await p.type('b');
    const t = await p.run(() => {
      const pg = document.getElementById('page');
      const tb = pg.querySelector('table');
      const cs = getComputedStyle(pg);
      return { cells: Array.from(tb.rows[0].cells).map((c) => c.textContent), w: tb.offsetWidth,
        text: pg.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight), after: tb.nextElementSibling.outerHTML };
    });
    assert.deepEqual(t.cells, ['a', 'b', '']);
    assert.ok(Math.abs(t.w - t.text) <= 2, JSON.stringify(t));
    assert.equal(t.after, '<p><br></p>');
  },

  async 'Shift+Tab in a dialog keeps the focus inside it'(p) {
    await p.run(openDoc, '<p>isi</p>');
    await p.run(select, { text: 'isi', collapse: true });
    await p.press('Control+k');
    await p.waitForFunction(() => document.activeElement && document.activeElement.dataset.k === 'url');
    await p.press('Shift+Tab');
    assert.equal(await p.run(() => document.activeElement.dataset.r), 'ok', 'from the first field to the last button');
    await p.press('Tab');
    assert.equal(await p.run(() => document.activeElement.dataset.k), 'url');
    await p.press('Escape');
    assert.equal(await p.run(() => document.querySelectorAll('.ov').length), 0);
  },

  async 'a file opened while the caret is in a document: typing goes on in the opened file\'s first paragraph'(p) {
    await p.run(openDoc, '<p>lama</p>');
    await p.run(select, { text: 'lama', collapse: true });
    await p.type('r');
    // Opened through the file input, as the browser's picker or the shell's dialog hands it over.
    await p.run(pickFile, { name: 'undangan.html', text: '<p>Undangan rapat</p><p>warga</p>' });
    await p.waitForFunction(() => /Undangan rapat/.test(document.getElementById('page').innerText) && document.activeElement.id === 'page');
    await p.type('Baru');
    await p.press('Enter');
    await p.type('Hari ini');
    assert.equal(await html(p), '<p>Baru</p><p>Hari iniUndangan rapat</p><p>warga</p>');
  },

  async 'text typed after an inserted rule sits in a paragraph'(p) {
    for (const how of ['toolbar', 'menu']) {
      await p.run(openDoc, '<p>satu dua</p>');
      await p.run(select, { text: 'satu dua', collapse: true });
      if (how === 'toolbar') await p.click('#tb-doc [data-c=insertHorizontalRule]');
      else await menuPick(p, 'Sisipkan', 'Garis horizontal');
      await p.type('tiga');
      assert.equal(await html(p), '<p>satu dua</p><hr><p>tiga</p>', how);
    }
  },

  async 'arrow keys walk the menu bar through the Format menu'(p) {
    await p.run(openDoc, '<p>isi</p>');
    await p.run(() => { document.querySelector('#mb-doc [data-m="3"]').focus(); return true; });
    const first = async () => { await p.wait(100); return p.run(() => { const l = document.querySelector('.menu .mi .ml'); return l ? l.textContent : null; }); };
    await p.press('ArrowDown');
    assert.equal(await first(), 'Gambar…');
    await p.press('ArrowRight');
    assert.equal(await first(), 'Tebal');
    await p.press('ArrowRight');
    assert.equal(await first(), 'Sisipkan tabel…');
    await p.press('Escape');
  },

  async 'page settings changes are undone like edits'(p) {
    await p.run(openDoc, '<p>isi</p>');
    await p.run(select, { text: 'isi', collapse: true });
    await menuPick(p, 'Berkas', 'Pengaturan halaman…');
    await fillDialog(p, { '[data-k=sz]': 'A5' });
    assert.equal(await p.run(() => S.doc.ps.sz), 'A5');
    await p.press('Control+z');
    const r = await p.run(() => ({ sz: dps().sz, w: document.getElementById('page').style.width }));
    assert.deepEqual(r, { sz: 'A4', w: '210mm' });
  },
};

export const DOC_SCENARIOS = {
  async 'cleanHTML gives the same safe markup'(p) {
    const got = await p.run((cases) => cases.map(([i]) => cleanHTML(i)), CLEAN_CASES);
    CLEAN_CASES.forEach(([input, want], k) => assert.equal(got[k], want, input));
  },

  async 'markup cleaned again into one document, parsed either way, comes out as it does alone'(p) {
    // Elements of the same tag and attributes are cleaned once per document cleaned into: what comes
    // after, from any markup and either kind of parse (a style may read otherwise in quirks mode),
    // must come out as it does in a document of its own.
    const more = ['<p style="color: 1f1f1f; width: 10">x</p><p style="color: #1f1f1f">y</p>',
      `<p style="background: url(${PNG})">a</p><p style="background: url(https://evil.example/b.png)">b</p>`,
      '<a href="https://contoh.id/">a</a><a href="javascript:alert(1)">b</a><img src="x"><img>',
      '<p id="bab-1x2" class="pb x">a</p><p id="x" class="pb x">b</p><p ID="bab-1x2" class="x">c</p>'];
    const got = await p.run((inputs) => {
      const tpl = document.implementation.createHTMLDocument('').createElement('template');
      const parse = (html, quirks) => {
        if (quirks) return Array.from(new DOMParser().parseFromString(html, 'text/html').body.childNodes);
        tpl.innerHTML = html;
        return Array.from(tpl.content.childNodes);
      };
      const clean = (out, html, quirks) => {
        const root = out.createElement('div');
        cleanKids(parse(html, quirks), root);
        return root.innerHTML;
      };
      const fresh = () => document.implementation.createHTMLDocument('');
      const one = fresh();
      const r = [];
      for (const quirks of [true, false, true, false]) {
        for (const html of inputs) r.push([html, clean(fresh(), html, quirks), clean(one, html, quirks)]);
      }
      return r;
    }, [...CLEAN_CASES.map(([i]) => i), ...more, ...more.slice().reverse()]);
    for (const [input, alone, again] of got) assert.equal(again, alone, input);
  },

  async 'pasted markup is cleaned and cannot run script'(p) {
    await p.run(openDoc, '<p>awal akhir</p>');
    await p.run(select, { text: 'awal', collapse: true });
    await p.run(() => {
      const dt = new DataTransfer();
      dt.setData('text/html', '<html><body><!--StartFragment--><b>tebal</b><img src="https://evil.example/t.gif" onerror="window.__pwned=1">' +
        '<script>window.__pwned=2</script><a href="javascript:window.__pwned=3">tautan</a><p style="background:url(https://evil.example/b.png)">p</p><!--EndFragment--></body></html>');
      dt.setData('text/plain', 'tebal tautan p');
      document.getElementById('page').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
      return true;
    });
    await settled(p, () => /tautan/.test(document.getElementById('page').innerHTML));
    const r = await p.run(() => ({ html: document.getElementById('page').innerHTML, pwned: window.__pwned === undefined ? null : window.__pwned }));
    assert.equal(r.pwned, null);
    assert.match(r.html, /tebal/);
    assert.match(r.html, /tautan/);
    assert.doesNotMatch(r.html, /evil\.example|javascript:|<script|onerror/);
    await p.run(() => {
      const dt = new DataTransfer();
      dt.setData('text/plain', '<i>bukan markup</i>');
      document.getElementById('page').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
      return true;
    });
    assert.match(await html(p), /&lt;i&gt;bukan markup&lt;\/i&gt;/);
  },

  async 'opening text, Markdown and web page files'(p) {
    const r = await p.run(async () => {
      const out = {};
      for (const [name, body] of [['catatan.txt', 'baris 1\n\nbaris <3>'], ['Baca Saya.md', '# Judul\n- a\n- b'], ['laman.web.html', '<h2>Hai</h2><script>window.__pwned=1</script>'], ['kosong.txt', '']]) {
        await openDocFile(new File([body], name));
        out[name] = { html: document.getElementById('page').innerHTML, title: S.doc.title, toast: document.getElementById('toast').textContent };
      }
      out.pwned = window.__pwned === undefined ? null : window.__pwned;
      return out;
    });
    assert.deepEqual(r['catatan.txt'], { html: '<p>baris 1</p><p><br></p><p>baris &lt;3&gt;</p>', title: 'catatan', toast: 'Dibuka: catatan.txt' });
    assert.equal(r['Baca Saya.md'].html, '<h1>Judul</h1><ul><li>a</li><li>b</li></ul>');
    assert.equal(r['Baca Saya.md'].title, 'Baca Saya');
    assert.equal(r['laman.web.html'].html, '<h2>Hai</h2>');
    assert.equal(r['laman.web.html'].title, 'laman.web');
    assert.equal(r['kosong.txt'].html, '<p><br></p>');
    assert.equal(r.pwned, null);
  },

  async 'a Word file opens through the own reader: list numbers, merged cells, paper and footer'(p) {
    const r = await p.run(async () => {
      const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
      const zip = new JSZip();
      const rels = (x) => '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + x + '</Relationships>';
      zip.file('word/_rels/document.xml.rels', rels('<Relationship Id="f1" Type="x/footer" Target="footer1.xml"/>'));
      zip.file('word/numbering.xml', `<w:numbering ${W}><w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="5"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num></w:numbering>`);
      zip.file('word/footer1.xml', `<w:ftr ${W}><w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t xml:space="preserve">Halaman </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:ftr>`);
      const li = (t) => `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>${t}</w:t></w:r></w:p>`;
      const tc = (t, pr = '') => `<w:tc><w:tcPr>${pr}</w:tcPr><w:p><w:r><w:t>${t}</w:t></w:r></w:p></w:tc>`;
      zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document ${W}><w:body>${li('lima')}${li('enam')}` +
        `<w:tbl><w:tr>${tc('gabung', '<w:gridSpan w:val="2"/>')}</w:tr><w:tr>${tc('a')}${tc('b')}</w:tr></w:tbl>` +
        '<w:sectPr><w:footerReference w:type="default" r:id="f1"/><w:pgSz w:w="12189" w:h="18709"/></w:sectPr></w:body></w:document>');
      const blob = await zip.generateAsync({ type: 'blob' });
      await openDocFile(new File([blob], 'Daftar.docx'));
      return { html: document.getElementById('page').innerHTML, ps: S.doc.ps };
    });
    assert.match(r.html, /<ol start="5"[^>]*><li[^>]*>lima<\/li><li[^>]*>enam<\/li><\/ol>/);
    assert.match(r.html, /<td colspan="2"[^>]*>(<p[^>]*>)?gabung</);
    assert.deepEqual([r.ps.sz, r.ps.or, r.ps.pn, r.ps.pnf, r.ps.ftr], ['F4', 'p', 'fr', 'h', '']);
  },

  async 'a Word 97-2003 file opens through the opener: list from 5, merged cells, picture, paper and footer'(p) {
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
    const t = 'lima\renam\rgabung\x07a\x07\x07\x07b\x07\x07gambar \x01\r';
    const cell = SPRM.inTable();
    const row = (flags) => Buffer.concat([SPRM.inTable(), SPRM.rowEnd(), SPRM.tdef([0, 2000, 4000], flags)]);
    const marks = [...t].map((c, i) => (c === '\r' || c === '\x07' ? i + 1 : -1)).filter((i) => i > 0);
    const props = [SPRM.ilfo(1), SPRM.ilfo(1), cell, cell, row([0x60, 0]), cell, cell, row([0x20, 0]), Buffer.alloc(0)];
    const bytes = buildDoc({
      pieces: [{ text: t.slice(0, 11), w: 1 }, { text: t.slice(11), w: 2 }],
      paras: marks.map((end, k) => ({ end, props: props[k] })),
      chars: [{ from: t.indexOf('\x01'), to: t.indexOf('\x01') + 1, props: Buffer.concat([SPRM.spec(), SPRM.pic(0)]) }],
      data: picf(pngBlip(png)),
      lists: [{ id: 9, levels: [{ start: 5, nfc: 0, text: '\x00.' }] }], lfo: [{ id: 9 }],
      sep: Buffer.concat([SPRM.pageW(12189), SPRM.pageH(18709)]),
      stories: ['', '', '', '', '', '', '', '', '', '\x13 PAGE \x141\x15\r', '', ''],
    });
    const r = await p.run(async (b64) => {
      const bin = atob(b64);
      const u = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
      const to = await openFileObj(new File([u], 'Surat Lama.doc'));
      return { to, html: document.getElementById('page').innerHTML, ps: S.doc.ps, title: S.doc.title, toast: document.getElementById('toast').textContent };
    }, bytes.toString('base64'));
    assert.equal(r.to, 'doc');
    assert.equal(r.title, 'Surat Lama');
    assert.match(r.toast, /Dibuka: Surat Lama\.doc/);
    assert.match(r.html, /<ol start="5"[^>]*><li[^>]*>lima<\/li><li[^>]*>enam<\/li><\/ol>/);
    assert.match(r.html, /<td rowspan="2"[^>]*>gabung<\/td><td[^>]*>a<\/td><\/tr><tr><td[^>]*>b<\/td>/);
    assert.match(r.html, /gambar <img src="data:image\/png;base64,/);
    assert.deepEqual([r.ps.sz, r.ps.or, r.ps.pn, r.ps.ftr], ['F4', 'p', 'fc', '']);
  },

  async 'broken Word 97-2003 files end quickly, as a document or a clear error'(p) {
    const base = buildDoc({ text: 'isi dokumen' });
    const patch = (fn) => { const st = streamsOf(base); fn(st); return writeStreams(st); };
    const chars = [];
    for (let i = 0; i < 60000; i++) chars.push({ from: i * 7, to: i * 7 + 4, props: i % 2 ? SPRM.bold() : SPRM.rgb(i & 255, 3, 4) });
    const cases = [
      ['noise', Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919) & 255)), /bukan dokumen Word 97–2003/],
      ['Word 95', patch((st) => { st.WordDocument.writeUInt16LE(0x68, 2); }), /Word 6\.0\/95/],
      ['2^31-1 characters claimed', patch((st) => {
        const wd = st.WordDocument;
        const fc = wd.readUInt32LE(FIB_PAIRS + 8 * PAIR.clx);
        st['1Table'].writeUInt32LE(0x7FFFFFFF, fc + 5 + 4);
        wd.writeInt32LE(0x7FFFFFFF, FIB_LW + 12);
      }), null],
      ['no piece table', patch((st) => { st.WordDocument.writeUInt32LE(0, FIB_PAIRS + 8 * PAIR.clx + 4); }), /struktur dokumen tidak dikenali/],
      ['drawings nested deep', patch((st) => {
        const deep = Buffer.concat([Buffer.from([0, 0x0F, 0, 0x02, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F]), ...Array.from({ length: 50000 }, () => Buffer.from([0x0F, 0, 0x03, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F]))]);
        st.WordDocument.writeUInt32LE(st['1Table'].length, FIB_PAIRS + 8 * PAIR.dgg);
        st.WordDocument.writeUInt32LE(deep.length, FIB_PAIRS + 8 * PAIR.dgg + 4);
        st['1Table'] = Buffer.concat([st['1Table'], deep]);
      }), null],
      ['formatting changed every few characters', buildDoc({ pieces: [{ text: 'ab'.repeat(210000) + '\r', w: 1 }], chars }), null],
    ];
    const bound = 3000 * Math.max(1, loadavg()[0] / cpus().length);
    for (const [name, bytes, want] of cases) {
      const r = await p.run(async (b64) => {
        const bin = atob(b64);
        const u = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
        const t0 = performance.now();
        try {
          const d = await readDoc(u.buffer);
          return { ms: performance.now() - t0, len: d.html.length };
        } catch (e) {
          return { ms: performance.now() - t0, error: String(e.userMsg || e.message) };
        }
      }, bytes.toString('base64'));
      assert.ok(r.ms < bound, `${name}: ${r.ms} ms`);
      if (want) assert.match(r.error || '', want, name);
      else assert.equal(r.error, undefined, name);
    }
  },

  async 'a Word file that the own reader cannot read opens through the fallback, cleaned'(p) {
    const r = await p.run(async () => {
      const zip = new JSZip();
      zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
      zip.file('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
      zip.file('word/_rels/document.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:window.__pwned=1" TargetMode="External"/></Relationships>');
      zip.file('word/document.xml', '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>' +
        '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Tebal</w:t></w:r><w:r><w:t xml:space="preserve"> &lt;script&gt;</w:t></w:r></w:p>' +
        '<w:p><w:hyperlink r:id="rId5"><w:r><w:t>klik</w:t></w:r></w:hyperlink></w:p>' +
        // A prefix bound nowhere: the browser's XML parser refuses the part, the second reader not.
        '<x:lain/></w:body></w:document>');
      const blob = await zip.generateAsync({ type: 'blob' });
      await openDocFile(new File([blob], 'Surat Resmi.docx'));
      return { html: document.getElementById('page').innerHTML, title: S.doc.title, ps: S.doc.ps || null, pwned: window.__pwned === undefined ? null : 1 };
    });
    assert.equal(r.html, '<p><strong>Tebal</strong> &lt;script&gt;</p><p><a>klik</a></p>');
    assert.equal(r.title, 'Surat Resmi');
    assert.equal(r.ps, null);
    assert.equal(r.pwned, null);
  },

  async 'typing updates the page, the status line and the document'(p) {
    await p.run(openDoc, '<p><br></p>');
    await p.click('#page');
    await p.type('Halo dunia yang indah');
    await settled(p, () => document.getElementById('stL').textContent === '4 kata · 18 karakter');
    const r = await p.run(() => { syncDoc(); return { st: document.getElementById('stL').textContent, html: S.doc.html, unsaved: !!(typeof UNSAVED !== 'undefined' && UNSAVED.doc) }; });
    assert.equal(r.st, '4 kata · 18 karakter');
    assert.match(r.html, /Halo dunia yang indah/);
    assert.equal(r.unsaved, true);
    await p.run(openDoc, '<p>' + 'kata '.repeat(1234) + '</p>');
    await p.run(() => { docStatus(); return true; });
    assert.equal(await p.run(() => document.getElementById('stL').textContent), '1.234 kata · 4.936 karakter');
    await p.run(openDoc, '<ul><li>a</li><li>b</li></ul><p>c&nbsp;d<br>e</p><table><tbody><tr><td>f</td><td>g</td></tr></tbody></table><pre>h\ni</pre><p> </p>');
    assert.deepEqual(await p.run(() => docCounts()), { words: 9, chars: 9, withSpaces: 11 });
    await p.run(() => { wordCount(); return true; });
    await p.waitForSelector('.dlg tr');
    const rows = await p.run(() => Array.from(document.querySelectorAll('.dlg tr')).map((tr) => tr.textContent));
    assert.deepEqual(rows, ['Halaman (perkiraan)1', 'Kata9', 'Karakter (tanpa spasi)9', 'Karakter (dengan spasi)11', 'Paragraf4']);
    await p.press('Escape');
  },

  async 'formatting through the toolbar and keys'(p) {
    await p.run(openDoc, '<p>satu dua tiga empat</p>');
    await p.run(select, { text: 'dua' });
    await p.click('#tb-doc [data-c=bold]');
    assert.equal((await styleOf(p, 'dua')).weight, '700');
    await p.wait(50);
    assert.equal(await p.run(() => document.querySelector('#tb-doc [data-c=bold]').classList.contains('on')), true);
    await p.run(select, { text: 'tiga' });
    await p.press('Control+i');
    assert.equal((await styleOf(p, 'tiga')).style, 'italic');
    await p.run(select, { text: 'satu' });
    await p.run(() => { const s = document.getElementById('dSize'); s.value = '18'; s.dispatchEvent(new Event('change')); return true; });
    const h = await html(p);
    assert.match(h, /<span style="font-size: 18pt;">satu<\/span>/);
    assert.doesNotMatch(h, /<font/);
    assert.equal((await styleOf(p, 'satu')).size, '24px');
    await p.run(select, { text: 'empat' });
    await p.click('#tb-doc [data-c=fc]');
    assert.equal((await styleOf(p, 'empat')).color, 'rgb(198, 40, 40)');
    await p.run(() => { const s = document.getElementById('dBlock'); s.value = 'h2'; s.dispatchEvent(new Event('change')); return true; });
    assert.equal((await styleOf(p, 'empat')).tag, 'H2');
    await p.run(() => { updDocTb(); return true; });
    assert.equal(await p.run(() => document.getElementById('dBlock').value), 'h2');
    assert.equal(await p.run(() => document.getElementById('tblTools').hidden), true);
    await p.run(() => { const t = docTableEl(2, 2, false); t.rows[0].cells[0].textContent = 'sel'; document.getElementById('page').append(t); return true; });
    await p.run(select, { text: 'sel', collapse: true });
    await p.run(() => { updDocTb(); return true; });
    assert.equal(await p.run(() => document.getElementById('tblTools').hidden), false);
  },

  async 'lists never end up inside a paragraph and survive a save and reload unchanged'(p) {
    await p.run(openDoc, '<p>satu</p><p>dua</p><p>tiga</p>');
    await p.run(select, { text: 'dua', collapse: true });
    await p.click('#tb-doc [data-c=insertOrderedList]');
    const h = await html(p);
    assert.doesNotMatch(h, /<p[^>]*>(?:(?!<\/p>).)*<(ol|ul)/);
    assert.match(h, /<ol><li>dua<\/li><\/ol>/);
    const again = await p.run(() => { syncDoc(); const d = sanitizeDoc(JSON.parse(JSON.stringify(S.doc))); docLoadHTML(d.html); return document.getElementById('page').innerHTML; });
    assert.equal(again, h);
    await p.run(select, { text: 'dua', collapse: true });
    await p.run(() => { listStyle('lower-alpha'); return true; });
    assert.match(await html(p), /<ol style="list-style-type: lower-alpha;"><li>dua<\/li><\/ol>/);
    await p.run(() => { listStyle('square'); return true; });
    assert.match(await html(p), /<ul style="list-style-type: square;"><li>dua<\/li><\/ul>/);
    // A list left inside a paragraph is lifted out, the paragraph split around it.
    const lifted = await p.run(() => {
      const page = document.getElementById('page');
      const para = document.createElement('p');
      const list = document.createElement('ol');
      list.append(document.createElement('li'));
      list.firstChild.textContent = 'x';
      para.append('a', list, 'b');
      page.replaceChildren(para, document.createElement('p'));
      page.lastChild.append(document.createElement('ul'));
      docFixLists();
      return page.innerHTML;
    });
    assert.equal(lifted, '<p>a</p><ol><li>x</li></ol><p>b</p><ul></ul>');
    const wrapped = await p.run(() => {
      const page = document.getElementById('page');
      const para = document.createElement('p');
      const span = document.createElement('span');
      span.style.color = 'red';
      const list = document.createElement('ul');
      list.append(document.createElement('li'));
      list.firstChild.textContent = 'x';
      span.append('a', list, 'b');
      para.append(span);
      page.replaceChildren(para);
      docFixLists();
      return page.innerHTML;
    });
    assert.equal(wrapped, '<p><span style="color: red;">a</span></p><ul><li>x</li></ul><p><span style="color: red;">b</span></p>');
  },

  async 'page settings: paper, orientation, margins and the dialog'(p) {
    await p.run(openDoc, '<p>isi</p>');
    const land = await p.run(() => { S.doc.ps = { sz: 'A4', or: 'l' }; applyDocPage(); const pg = document.getElementById('page'); return { w: pg.style.width, h: pg.style.minHeight, px: docViewRect(pg).width }; });
    assert.deepEqual([land.w, land.h], ['297mm', '210mm']);
    assert.ok(Math.abs(land.px - 297 / 25.4 * 96) < 2, String(land.px));
    await p.run(() => { pageSetupDoc(); return true; });
    await p.waitForSelector('.dlg');
    await fillDialog(p, { '[data-k=sz]': 'F4', '[data-k=or]': 'p', '[data-k=preset]': '3' });
    const r = await p.run(() => { const pg = document.getElementById('page'); return { ps: S.doc.ps, pad: pg.style.padding, w: pg.style.width, toast: document.getElementById('toast').textContent }; });
    assert.equal(r.ps.sz, 'F4');
    assert.deepEqual([r.ps.mt, r.ps.mb, r.ps.ml, r.ps.mr], [40, 30, 40, 30]);
    assert.equal(r.pad, '40mm 30mm 30mm 40mm');
    assert.equal(r.w, '215mm');
    assert.equal(r.toast, 'Pengaturan halaman diterapkan');
    await p.run(() => { pageSetupDoc(); return true; });
    await p.waitForSelector('.dlg');
    await fillDialog(p, { '[data-m=mt]': '2,54', '[data-m=ml]': 'x', '[data-m=mr]': '12' });
    const m = await p.run(() => S.doc.ps);
    assert.deepEqual([m.mt, m.ml, m.mr], [25.4, 0, 80]);
  },

  async 'header, footer, page numbers and decorations'(p) {
    await p.run(openDoc, '<p>isi</p>');
    await p.run((png) => { S.doc.ps = { deco: [{ src: png, x: 0, y: 0, w: 210, h: 30 }] }; applyDocPage(); return true; }, PNG);
    assert.match(await p.run(() => document.getElementById('page').style.getPropertyValue('--dbi')), /^url\("data:image\/png;base64,/);
    await p.run(() => { headerFooterDlg(); return true; });
    await p.waitForSelector('.dlg');
    assert.match(await p.run(() => document.querySelector('.dlg').textContent), /\(1 gambar\)/);
    await fillDialog(p, { '[data-k=hdr]': '  Laporan Kegiatan  ', '[data-k=ftr]': 'Rahasia', '[data-k=pn]': 'hr', '[data-k=pnf]': 'h', '[data-k=ha]': 'right', '[data-k=pn1]': true, '[data-k=deco]': false });
    const r = await p.run(() => {
      const pg = document.getElementById('page');
      return { ps: S.doc.ps, hdr: pg.getAttribute('data-hdr'), ftr: pg.getAttribute('data-ftr'), dbi: pg.style.getPropertyValue('--dbi'),
        before: getComputedStyle(pg, '::before').content, align: getComputedStyle(pg, '::before').textAlign };
    });
    assert.equal(r.hdr, 'Laporan Kegiatan   Halaman 1');
    assert.equal(r.ftr, 'Rahasia');
    assert.equal(r.ps.pn1, 0);
    assert.equal(r.ps.deco, undefined);
    assert.equal(r.dbi, '');
    assert.match(r.before, /Laporan Kegiatan/);
    assert.equal(r.align, 'right');
  },

  async 'the block select gives the same markup on every engine'(p) {
    for (const tag of ['h1', 'h2', 'h3', 'blockquote', 'pre', 'p']) {
      await p.run(openDoc, '<p>alfa</p><p>beta</p>');
      await p.run(select, { text: 'alfa', collapse: true });
      await p.run((t) => { const s = document.getElementById('dBlock'); s.value = t; s.dispatchEvent(new Event('change')); return true; }, tag);
      assert.equal(await html(p), `<${tag}>alfa</${tag}><p>beta</p>`, tag);
    }
  },

  async 'a found match is scrolled to the middle of the view'(p) {
    await p.run(openDoc, '<p>isi</p>'.repeat(300) + '<p>ujung cerita</p>' + '<p>isi</p>'.repeat(40));
    for (const z of [1, 1.5]) {
      const r = await p.run((z) => {
        docSetZoom(z);
        const wrap = document.getElementById('docwrap');
        wrap.scrollTop = 0;
        getSelection().removeAllRanges();
        savedRange = null;
        document.getElementById('fq').value = 'ujung';
        docFindNext();
        const m = getSelection().getRangeAt(0).getBoundingClientRect();
        const w = wrap.getBoundingClientRect();
        // Compare in view pixels: the engine that leaves zoom out of rectangles gets it put back.
        const k = docZoomInRects() ? 1 : z;
        return { top: wrap.scrollTop, off: (m.top + m.height / 2) * k - (w.top + wrap.clientHeight / 2) };
      }, z);
      assert.ok(r.top > 1000, JSON.stringify(r));
      assert.ok(Math.abs(r.off) < 30, `zoom ${z}: ${JSON.stringify(r)}`);
    }
  },

  async 'remove format takes styles and links away'(p) {
    await p.run(openDoc, '<p>awal <b><a href="https://x.id"><span style="color: rgb(255, 0, 0);">tautan</span></a></b> akhir</p>');
    await p.run(select, { text: 'tautan' });
    await p.wait(50); // let the selection's change event settle before the toolbar is used
    await p.click('#tb-doc [data-c=removeFormat]');
    assert.equal(await html(p), '<p>awal tautan akhir</p>');
  },

  async 'find and replace'(p) {
    await p.run(openDoc, '<p>Apel merah, apel hijau.</p><p>a.b a.b dan <b>ap</b>el</p>');
    await p.run(() => { toggleFind(true); document.getElementById('fq').value = 'apel'; return true; });
    await p.click('#fNext');
    assert.equal(await p.run(() => getSelection().toString()), 'Apel');
    await p.click('#fNext');
    assert.equal(await p.run(() => getSelection().toString()), 'apel');
    await p.click('#fNext');
    assert.equal(await p.run(() => { const s = getSelection(); return s.toString() + '|' + s.anchorNode.parentElement.tagName; }), 'apel|B');
    await p.click('#fNext');
    assert.equal(await p.run(() => getSelection().toString()), 'Apel');
    await p.run(() => { document.getElementById('fr').value = 'Jeruk'; return true; });
    await p.click('#fRep');
    assert.match(await html(p), /^<p>Jeruk merah, apel hijau\.<\/p>/);
    assert.equal(await p.run(() => getSelection().toString()), 'apel');
    const n = await p.run(() => { document.getElementById('fq').value = 'a.b'; document.getElementById('fr').value = '$&x'; return docReplaceAll(); });
    assert.equal(n, 2);
    assert.match(await html(p), /<p>\$&amp;x \$&amp;x dan <b>ap<\/b>el<\/p>/);
    const split = await p.run(() => { document.getElementById('fq').value = 'apel'; document.getElementById('fr').value = 'X'; return docReplaceAll(); });
    assert.equal(split, 1);
    assert.match(await html(p), /<b>ap<\/b>el/);
    await p.run(() => { document.getElementById('fq').value = 'zzz'; return docFindNext(); });
    assert.equal(await p.run(() => document.getElementById('toast').textContent), 'Tidak ditemukan: zzz');
    await p.click('#fcase');
    assert.equal(await p.run(() => { document.getElementById('fq').value = 'jeruk'; return docFindNext(); }), false);
    await p.click('#fClose');
    assert.equal(await p.run(() => document.getElementById('findbar').hidden), true);
  },

  async 'page breaks, table of contents, tables and links'(p) {
    await p.run(openDoc, '<h1>Bab Satu</h1><p>abcdef</p><h2>Sub</h2><h3> </h3>');
    await p.run(select, { text: 'abc', collapse: true });
    await p.run(() => { DOCACT.pb(); return true; });
    assert.match(await html(p), /<p>abc<\/p><div class="pb" contenteditable="false"><\/div><p>def<\/p>/);
    await p.run(select, { text: 'Sub', collapse: true });
    await p.run(() => { insertToc(); return true; });
    const toc = await p.run(() => {
      const t = document.querySelector('#page .toc');
      return { n: document.querySelectorAll('#page .toc').length, cls: Array.from(t.children).map((c) => c.className), links: Array.from(t.querySelectorAll('a')).map((a) => a.getAttribute('href') + '=' + a.textContent), id: document.querySelector('#page h1').id };
    });
    assert.equal(toc.n, 1);
    assert.deepEqual(toc.cls, ['tt', 't1', 't2']);
    assert.match(toc.id, /^bab-[0-9a-z]{1,7}$/);
    assert.equal(toc.links[0], '#' + toc.id + '=Bab Satu');
    await p.run(() => { document.querySelector('#page h2').textContent = 'Sub Baru'; insertToc(); return true; });
    assert.equal(await p.run(() => document.querySelectorAll('#page .toc').length), 1);
    assert.equal(await p.run(() => document.getElementById('toast').textContent), 'Daftar isi diperbarui');
    assert.match(await p.run(() => document.querySelector('#page .toc').textContent), /Sub Baru/);
    await p.run(openDoc, '<p>x</p>');
    await p.run(() => { insertToc(); return true; });
    assert.match(await p.run(() => document.getElementById('toast').textContent), /^Belum ada judul/);
    assert.deepEqual(await p.run(() => [docTableSize('0', 60), docTableSize('', 60), docTableSize('100', 60), docTableSize('7', 20), docTableSize('-4', 20)]), [3, 3, 60, 7, 1]);
    await p.run(select, { text: 'x', collapse: true });
    await p.run(() => { docTableDlg(); return true; });
    await p.waitForSelector('.dlg');
    await fillDialog(p, { '[data-k=r]': '0', '[data-k=c]': '2' });
    const t = await p.run(() => { const tb = document.querySelector('#page table'); return { rows: tb.rows.length, th: tb.querySelectorAll('th').length, td: tb.querySelectorAll('td').length, next: tb.nextElementSibling.outerHTML }; });
    assert.deepEqual(t, { rows: 3, th: 2, td: 4, next: '<p><br></p>' });
    assert.deepEqual(await p.run(() => ['halaman', '#bab-1', 'MAILTO:a@b.id', 'https://x.id', 'javascript:alert(1)'].map(docLinkHref)),
      ['https://halaman', '#bab-1', 'MAILTO:a@b.id', 'https://x.id', 'https://javascript:alert(1)']);
    await p.run(select, { text: 'x', collapse: true });
    await p.run(() => { DOCACT.link(); return true; });
    await p.waitForSelector('.dlg');
    await fillDialog(p, { '[data-k=url]': 'contoh.id', '[data-k=text]': 'Contoh' });
    assert.match(await html(p), /<a href="https:\/\/contoh\.id">Contoh<\/a>&nbsp;/);
  },

  async 'block styles, letter case and the format painter'(p) {
    await p.run(openDoc, '<p>halo dunia ini. dan itu!</p><p>dua</p>');
    await p.run(select, { text: 'halo', collapse: true });
    await p.run(() => { lineSpacing(2); return true; });
    assert.match(await html(p), /^<p style="line-height: 2;">/);
    await p.run(() => { lineSpacing(1.5); return true; });
    assert.match(await html(p), /^<p>halo/);
    assert.equal(await p.run(() => document.getElementById('toast').textContent), 'Spasi baris 1,5');
    await p.run(() => { docFirstIndent(); docParaSpacing(true); return true; });
    assert.match(await html(p), /^<p style="text-indent: 1.27cm; margin-bottom: 0pt;">/);
    assert.deepEqual(await p.run(() => [['up', 'halo dunia'], ['low', 'HALO Dunia'], ['title', 'halo (dunia) "ini" anak-anak'], ['sent', '  halo. dunia ini! ya? ok']].map(([m, s]) => docCaseText(s, m))),
      ['HALO DUNIA', 'halo dunia', 'Halo (Dunia) "Ini" Anak-Anak', '  Halo. Dunia ini! Ya? Ok']);
    await p.run(select, { text: 'dunia ini. dan' });
    await p.run(() => { changeCase('title'); return true; });
    assert.match(await html(p), /halo Dunia Ini\. Dan itu!/);
    assert.equal(await p.run(() => getSelection().toString()), 'Dunia Ini. Dan');
    await p.run(() => { getSelection().collapseToEnd(); savedRange = null; changeCase('up'); return true; });
    assert.equal(await p.run(() => document.getElementById('toast').textContent), 'Pilih teksnya dulu');
    // painter: copy bold red from "dua" onto "halo"
    await p.run(openDoc, '<p>halo dunia</p><p><b style="color: rgb(0, 128, 0);">dua</b></p>');
    await p.run(select, { text: 'dua', collapse: true });
    await p.click('#tb-doc [data-c=painter]');
    assert.equal(await p.run(() => !!DPAINT && document.querySelector('#tb-doc [data-c=painter]').classList.contains('on')), true);
    await p.run(select, { text: 'halo' });
    await p.run(() => { document.getElementById('page').dispatchEvent(new MouseEvent('mouseup', { bubbles: true })); return true; });
    await p.wait(100);
    const s = await styleOf(p, 'halo');
    assert.equal(s.weight, '700');
    assert.equal(s.color, 'rgb(0, 128, 0)');
    assert.equal(await p.run(() => DPAINT), null);
  },

  async 'zoom keeps measurements in page units on every engine'(p) {
    await p.run(openDoc, '<p>isi</p><div class="pb" contenteditable="false"></div><p>lagi</p>');
    const r = await p.run(() => {
      const pg = document.getElementById('page');
      const at1 = { w: docViewRect(pg).width, pages: docPageCount() };
      docSetZoom(1.5);
      const at15 = { w: docViewRect(pg).width, pages: docPageCount(), sel: document.getElementById('dZoom').value };
      const probe = docViewRect(pg.querySelector('p'));
      docSetZoom(7);
      const max = pg.style.zoom;
      docSetZoom(1);
      return { at1, at15, probe: probe.width, max };
    });
    assert.ok(Math.abs(r.at15.w - r.at1.w * 1.5) < 2, JSON.stringify(r));
    assert.equal(r.at15.pages, r.at1.pages);
    assert.equal(r.at1.pages, 2);
    assert.equal(r.at15.sel, '1.5');
    assert.equal(r.max, '2');
  },

  async 'menu bar, symbols and dates'(p) {
    await p.run(openDoc, '<p>awal</p>');
    const titles = await p.run(() => Array.from(document.querySelectorAll('#mb-doc .mb')).map((b) => b.textContent));
    assert.deepEqual(titles, ['Berkas', 'Edit', 'Tampilan', 'Sisipkan', 'Format', 'Tabel', 'Alat']);
    await p.run(select, { text: 'awal', collapse: true });
    await p.click('#mb-doc [data-m="3"]');
    const items = await p.run(() => Array.from(document.querySelectorAll('.menu .mi .ml')).map((l) => l.textContent));
    assert.deepEqual(items, ['Gambar…', 'Tabel…', 'Tautan…', 'Pemisah halaman', 'Garis horizontal', 'Header, footer & nomor halaman…', 'Daftar isi', 'Simbol…', 'Tanggal & waktu…']);
    await p.run(() => { Array.from(document.querySelectorAll('.menu .mi')).find((b) => b.textContent.startsWith('Simbol')).click(); return true; });
    await p.waitForSelector('.dlg .symgrid button');
    assert.equal(await p.run(() => document.querySelectorAll('.dlg .symgrid button').length), 69);
    await p.click('.dlg .symgrid [data-r="©"]');
    await p.wait(50);
    assert.equal(await html(p), '<p>awal©</p>');
    await p.click('#mb-doc [data-m="6"]');
    const tools = await p.run(() => Array.from(document.querySelectorAll('.menu .mi')).map((b) => b.textContent + (b.disabled ? ':off' : '')));
    assert.ok(tools.some((t) => t.startsWith('Perbarui daftar isi') && t.endsWith(':off')), tools.join());
    await p.press('Escape');
    const dates = await p.run(() => docDateTexts(new Date(2026, 7, 17, 9, 5)));
    assert.deepEqual(dates, ['17 Agustus 2026', 'Senin, 17 Agustus 2026', '17/08/2026', '09.05']);
    await p.run(() => { document.getElementById('page').focus(); docDateMenu(); return true; });
    await p.waitForSelector('.menu .mi');
    assert.equal(await p.run(() => document.querySelectorAll('.menu .mi').length), 4);
  },

  async 'caret from a point and Ctrl+wheel zoom'(p) {
    await p.run(openDoc, '<p>satu dua tiga</p><p>empat lima</p>');
    for (const z of [1, 1.5, 0.75]) {
      const r = await p.run((z) => {
        docSetZoom(z);
        const t = document.querySelector('#page p + p').firstChild;
        const range = document.createRange();
        range.setStart(t, 6);
        range.setEnd(t, 10);
        const box = docViewRect(range);
        const at = docCaretAt(box.left + box.width / 2, box.top + box.height / 2);
        return at && at.node === t ? at.offset : -1;
      }, z);
      assert.ok(r >= 6 && r <= 10, `zoom ${z}: offset ${r}`);
    }
    const z = await p.run(() => {
      docSetZoom(1);
      const wrap = document.getElementById('docwrap');
      const wheel = (dy) => wrap.dispatchEvent(new WheelEvent('wheel', { deltaY: dy, ctrlKey: true, bubbles: true, cancelable: true }));
      wheel(-100); wheel(-100); wheel(-100);
      const up = [docZoom(), document.getElementById('dZoom').value];
      wheel(-100); wheel(-100);
      const sel = document.getElementById('dZoom').value;
      for (let i = 0; i < 30; i++) wheel(100);
      return { up, sel, low: docZoom() };
    });
    assert.deepEqual(z.up[0], 1.3);
    assert.equal(z.sel, '1.5');
    assert.equal(z.low, 0.5);
  },

  async 'a change just before switching documents is saved for the right one'(p) {
    await p.run(openDoc, '<p>isi</p>');
    const r = await p.run(async () => {
      const calls = [];
      const soon = window.persistSoon, later = window.persistLater;
      window.persistSoon = () => calls.push('soon');
      window.persistLater = () => calls.push('later');
      try {
        const id = CUR.doc;
        UNSAVED.doc = false;
        docChanged();
        const marked = UNSAVED.doc;
        CUR.doc = 'lain';
        await new Promise((ok) => setTimeout(ok, 400));
        CUR.doc = id;
        docChanged();
        // Saved before the change settled: the settling writes the state and leaves it saved.
        UNSAVED.doc = false;
        await new Promise((ok) => setTimeout(ok, 400));
        return { marked, calls, saved: !UNSAVED.doc };
      } finally {
        window.persistSoon = soon;
        window.persistLater = later;
      }
    });
    assert.deepEqual(r, { marked: true, calls: ['later', 'later'], saved: true });
    const synced = await p.run(() => {
      const pg = document.getElementById('page');
      pg.innerHTML = '<p><img class="sel" src="data:image/png;base64,iVBORw0KGgo="></p><table><tbody><tr><td class="csel">a</td></tr></tbody></table>';
      syncDoc();
      return S.doc.html;
    });
    assert.equal(synced, '<p><img src="data:image/png;base64,iVBORw0KGgo="></p><table><tbody><tr><td>a</td></tr></tbody></table>');
  },

  async 'a reload keeps the document exactly'(p) {
    await p.run(openDoc, '<h1>Judul</h1><p>satu <b>dua</b></p><p>tiga</p>');
    await p.run(select, { text: 'tiga', collapse: true });
    await p.click('#tb-doc [data-c=insertUnorderedList]');
    await p.run(() => { S.doc.ps = { sz: 'Legal', or: 'l', mt: 10, mb: 11, ml: 12, mr: 13, hdr: 'Kop', pn: 'fr', pnf: 'hn', pn1: 0 }; applyDocPage(); docChanged(); return true; });
    const before = await html(p);
    await p.wait(1200);
    await p.run(() => persist().then(() => true));
    await p.reload();
    const after = await p.run(() => {
      let data = null;
      if (typeof RECENT !== 'undefined') { const it = RECENT.find((i) => i.app === 'doc'); data = it ? it.data : null; }
      if (!data) return null;
      document.body.classList.remove('onhome');
      S.app = 'doc';
      S.doc = data;
      if (typeof applyApp === 'function') applyApp('doc', data); else { docLoadHTML(data.html); applyDocPage(); }
      const pg = document.getElementById('page');
      return { html: pg.innerHTML, ps: S.doc.ps, hdr: pg.getAttribute('data-hdr'), ftr: pg.getAttribute('data-ftr'), w: pg.style.width };
    });
    assert.ok(after, 'the document reached the work state');
    assert.equal(after.html, before);
    assert.equal(after.ps.sz, 'Legal');
    assert.equal(after.w, '356mm');
    assert.equal(after.ftr, 'Halaman 1 dari …');
  },

  async 'a long document opened from the recent list shows its start at once, answers keys while the rest goes in and comes back whole'(p) {
    const N = 6000;
    await p.run(openDoc, Array.from({ length: N }, (_, i) => `<p>Paragraf ${i} berisi <b>teks</b> biasa.</p>`).join(''));
    const { id, stored } = await p.run(async () => {
      const id = CUR.doc;
      syncRecent();
      // Written first: the shell's home view lists what the work state holds.
      await persist();
      // Another page in front and the document's tab closed: it is in the recent list only, as
      // after a restart of the program.
      openItem('doc', null);
      dropTabId('doc', id);
      showHome();
      window.__keys = [];
      window.addEventListener('keydown', () => window.__keys.push([docLoading(), document.getElementById('page').childElementCount]), true);
      return { id, stored: RECENT.find((x) => x.id === id).data.html };
    });
    await p.click(`#home .ritem[data-id="${id}"]`);
    // A key at once: it is answered with the start of the document shown and the rest still to
    // come (read from the key itself, as a loaded machine may finish the rest before a later look).
    await p.press('Shift');
    const start = await p.run(() => [S.app, document.body.classList.contains('onhome')]);
    assert.deepEqual(start, ['doc', false]);
    const during = await p.run(() => { syncDoc(); return S.doc.html.length; });
    assert.equal(during, stored.length, 'the stored markup stays whole while the page fills');
    // Keys go on while the rest goes in.
    while (await p.run(() => docLoading())) await p.press('Shift');
    const keys = await p.run(() => window.__keys);
    assert.ok(keys.length > 0 && keys[0][0] === true && keys[0][1] > 0 && keys[0][1] < N,
      `the first key answered with the start shown and the rest to come: ${JSON.stringify(keys)}`);
    assert.equal(await html(p), stored, 'the page holds what was stored');
    // Typing goes on at once, and undo takes it back.
    await p.run(select, { text: `Paragraf ${N - 1} `, collapse: true });
    const pauses = await typeCountingPauses(p, 'akhir ');
    await p.waitForFunction(() => UNSAVED.doc === true);
    assert.match(await p.run(() => document.getElementById('page').lastElementChild.textContent), new RegExp(`^Paragraf ${N - 1} akhir berisi`));
    for (let i = 0; i <= pauses; i++) await p.press('Control+z');
    await p.waitForFunction((want) => document.getElementById('page').innerHTML === want, stored);
  },
};

export { openDoc, select, pickFile, menuPick, fillDialog };
