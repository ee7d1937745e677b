// The editor keeps the page's markup and word counts per top-level node. What it keeps must always
// be exactly what the page holds, and a change in a long document must cost what it touched: the
// state write, the status and the undo step after an edit do not go over the whole document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { useBrowser, openPage } from './harness.mjs';
import { openDoc, select, menuPick, fillDialog } from './docs-scenarios.mjs';

const env = useBrowser();

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const pgOf = (page) => ({
  run: (fn, arg) => page.evaluate(fn, arg),
  click: (css) => page.click(css),
  type: (text) => page.keyboard.type(text),
  press: (chord) => page.keyboard.press(chord),
  wait: (ms) => page.waitForTimeout(ms),
  waitForSelector: (css) => page.waitForSelector(css),
  waitForFunction: (fn, arg, opts) => page.waitForFunction(fn, arg, opts),
});

// In the page: what the editor keeps beside a fresh serialisation and a fresh count of the page (the
// status line's rules: runs of non-space characters, a block or line break ends a word), and the
// stored markup beside the page with the transient selection classes taken out.
function check() {
  const pg = document.getElementById('page');
  const breaks = new Set(['P', 'DIV', 'LI', 'TD', 'TH', 'TR', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BR', 'BLOCKQUOTE',
    'PRE', 'HR', 'UL', 'OL', 'TABLE', 'DT', 'DD', 'CAPTION']);
  let words = 0, chars = 0, withSpaces = 0, inWord = false;
  const w = document.createTreeWalker(pg, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType !== 3) { if (breaks.has(n.tagName)) inWord = false; continue; }
    for (const ch of n.data.split('')) {
      if (ch === '\n' || ch === '\r') { inWord = false; continue; }
      withSpaces++;
      if (/\s/.test(ch)) inWord = false;
      else { chars++; if (!inWord) { words++; inWord = true; } }
    }
  }
  const copy = pg.cloneNode(true);
  for (const el of copy.querySelectorAll('img.sel')) el.classList.remove('sel');
  for (const el of copy.querySelectorAll('.csel')) el.classList.remove('csel');
  for (const el of copy.querySelectorAll('[class=""]')) el.removeAttribute('class');
  const kept = docMarkup();
  const fresh = pg.innerHTML;
  syncDoc();
  const state = { schema: SCHEMA, app: S.app, recent: [{ id: 'x', app: 'doc', title: 'Uji', at: 1, data: S.doc }] };
  return {
    kept, fresh, counts: docCounts(), want: { words, chars, withSpaces },
    stored: S.doc.html, storedWant: copy.innerHTML,
    stateSame: saveText(state) === JSON.stringify(saveStoredForm(state)),
  };
}

async function same(p, what) {
  // Changes reach the page's observer a task later; the editor must not need that.
  const r = await p.run(check);
  assert.equal(r.kept, r.fresh, what + ': kept markup');
  assert.deepEqual(r.counts, r.want, what + ': counts');
  assert.equal(r.stored, r.storedWant, what + ': stored markup');
  assert.ok(r.stateSame, what + ': state text');
}

test('the kept markup and counts equal the page through a table of edits', async () => {
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    await p.run(openDoc, `<p>satu <b>dua</b></p>lepas<i>miring</i><table><tbody><tr><td>a</td><td>b c</td></tr></tbody></table>`
      + `<ul><li>x</li><li>y z</li></ul><p><img src="${PNG}" style="width:40px"></p><!-- catatan --><h2>Judul&nbsp;bab</h2><p>a &amp; b &lt;c&gt;</p>`);
    await same(p, 'opened');
    const steps = [
      ['typing', async () => { await p.run(select, { text: 'dua', collapse: true }); await p.type('abc'); }],
      ['Enter', async () => { await p.press('Enter'); await p.type('baru'); }],
      ['typing into text at the top level', async () => { await p.run(select, { text: 'lepas', collapse: true }); await p.type('Q'); }],
      ['delete across blocks', async () => {
        await p.run(() => {
          const w = document.createTreeWalker(document.getElementById('page'), NodeFilter.SHOW_TEXT);
          let a = null, b = null;
          for (let n = w.nextNode(); n; n = w.nextNode()) { if (n.data.includes('satu')) a = n; if (n.data === 'x') b = n; }
          const r = document.createRange();
          r.setStart(a, 2);
          r.setEnd(b, 1);
          getSelection().removeAllRanges();
          getSelection().addRange(r);
          return true;
        });
        await p.press('Backspace');
      }],
      ['paste', async () => {
        await p.run(() => {
          const dt = new DataTransfer();
          dt.setData('text/html', '<p>tempel <b>tebal</b></p><p>dua</p>');
          dt.setData('text/plain', 'tempel tebal dua');
          document.getElementById('page').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
          return true;
        });
      }],
      ['undo', async () => { await p.press('Control+z'); }],
      ['undo again', async () => { await p.press('Control+z'); }],
      ['redo', async () => { await p.press('Control+y'); }],
      ['table from the menu', async () => {
        await p.run(select, { text: 'Judul', collapse: true });
        await menuPick(p, 'Sisipkan', 'Tabel…');
        await fillDialog(p, { '[data-k=r]': '2', '[data-k=c]': '2' });
        await p.type('sel');
      }],
      ['a picture selected', async () => { await p.click('#page img'); }],
      ['cells selected', async () => {
        await p.run(() => { for (const td of document.querySelectorAll('#page td')) td.classList.add('csel'); return true; });
      }],
      ['a split surrogate pair at the top level', async () => {
        await p.run(() => {
          const pg = document.getElementById('page');
          pg.append(document.createTextNode('senyum \ud83d'), document.createTextNode('\ude00 ok'));
          return true;
        });
      }],
    ];
    for (const [what, step] of steps) {
      await step();
      await same(p, what);
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// In the page: a long document of n paragraphs, opened and stored once.
function longDoc(n) {
  const paras = [];
  for (let i = 0; i < n; i++) paras.push(`<p style="text-align:justify">Paragraf ${i} berisi <b>teks</b> biasa.</p>`);
  return paras.join('');
}

// In the page: counts how often markup is written from the live page from now on.
function spySerialise() {
  const pg = document.getElementById('page');
  const count = { inner: 0, outer: 0 };
  const inner = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
  const outer = Object.getOwnPropertyDescriptor(Element.prototype, 'outerHTML');
  Object.defineProperty(Element.prototype, 'innerHTML', { configurable: true, set: inner.set, get() {
    if (this === pg) count.inner++;
    return inner.get.call(this);
  } });
  Object.defineProperty(Element.prototype, 'outerHTML', { configurable: true, set: outer.set, get() {
    if (pg.contains(this)) count.outer++;
    return outer.get.call(this);
  } });
  window.__spy = count;
  window.__spyOff = () => {
    Object.defineProperty(Element.prototype, 'innerHTML', inner);
    Object.defineProperty(Element.prototype, 'outerHTML', outer);
  };
  return true;
}

test('after an edit in a long document the state write, the status and the undo step write only the touched paragraph', async () => {
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    await p.run(openDoc, await page.evaluate(longDoc, 3000));
    const start = await p.run(() => { syncDoc(); docStatus(); return S.doc.html; });
    await p.run(spySerialise);
    await p.run(select, { text: 'Paragraf 1500 ', collapse: true });
    await p.type('sunting ');
    const r = await p.run(() => {
      syncDoc();
      docStatus();
      const snap = docSnap();
      const stored = S.doc.html;
      const out = { spy: { ...window.__spy }, stored, fresh: null, status: document.getElementById('stL').textContent, snapSame: (snap.parts ? snap.parts.join('') : snap.html) === stored };
      window.__spyOff();
      out.fresh = document.getElementById('page').innerHTML;
      return out;
    });
    assert.equal(r.spy.inner, 0, 'the page is not written whole');
    assert.ok(r.spy.outer <= 2, `paragraphs written: ${r.spy.outer}`);
    assert.equal(r.stored, r.fresh);
    assert.ok(r.snapSame);
    assert.match(r.stored, /Paragraf 1500 sunting berisi/);
    assert.match(r.status, /^15\.001 kata · /);
    assert.equal(r.stored.length, start.length + 'sunting '.length);

    // Undo puts back exactly the text before the typing, and keeps the paragraphs it did not touch.
    await p.run(() => { window.__far = document.querySelectorAll('#page p')[2900]; return true; });
    await p.press('Control+z');
    const u = await p.run(() => ({ html: document.getElementById('page').innerHTML, kept: document.querySelectorAll('#page p')[2900] === window.__far }));
    assert.equal(u.html, start);
    assert.ok(u.kept, 'an untouched paragraph stays the same node');
    await p.press('Control+y');
    assert.match(await p.run(() => document.getElementById('page').innerHTML), /Paragraf 1500 sunting berisi/);
    // Typing goes on right after the redo, and a state write stores it: a reload restores it.
    await p.type('lagi ');
    await p.run(async () => { syncDoc(); await persist(); return true; });
    await page.reload();
    await page.waitForFunction(() => window.__DOVIRA_READY === true);
    await p.waitForFunction(() => /Paragraf 1500 sunting lagi berisi/.test(document.getElementById('page').innerHTML) || (S.doc && /Paragraf 1500 sunting lagi berisi/.test(S.doc.html)) || RECENT.some((it) => it.data && /Paragraf 1500 sunting lagi berisi/.test(it.data.html || '')));
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// In the page: counts, from now on, how often script steps from one of the page's paragraphs to
// the next or the one before, or asks the page for its list of children.
function spySiblings() {
  const pg = document.getElementById('page');
  const count = { steps: 0, lists: 0 };
  const props = ['nextSibling', 'previousSibling'];
  const kept = props.map((k) => Object.getOwnPropertyDescriptor(Node.prototype, k));
  props.forEach((k, i) => Object.defineProperty(Node.prototype, k, { configurable: true, get() {
    if (this.parentNode === pg) count.steps++;
    return kept[i].get.call(this);
  } }));
  const kids = Object.getOwnPropertyDescriptor(Node.prototype, 'childNodes');
  Object.defineProperty(Node.prototype, 'childNodes', { configurable: true, get() {
    if (this === pg) count.lists++;
    return kids.get.call(this);
  } });
  window.__sib = count;
  window.__sibOff = () => {
    props.forEach((k, i) => Object.defineProperty(Node.prototype, k, kept[i]));
    Object.defineProperty(Node.prototype, 'childNodes', kids);
  };
  return true;
}

// In the page: the page's markup and where its caret stands, as text before and after it in its node.
function pageAndCaret() {
  const sel = getSelection();
  const r = sel.rangeCount ? sel.getRangeAt(0) : null;
  const n = r && r.startContainer;
  return {
    html: document.getElementById('page').innerHTML,
    caret: n && n.nodeType === 3 ? [n.data.slice(0, r.startOffset), n.data.slice(r.startOffset), r.collapsed] : null,
  };
}

test('keys typed into a long document do not go over its paragraphs; undo, redo and a reload give it back exactly', async () => {
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    await p.run(openDoc, await page.evaluate(longDoc, 3000));
    await p.run(() => { syncDoc(); docStatus(); return true; });
    // A run of typing ended by a click: the next run starts with an undo step of its own.
    await p.run(select, { text: 'Paragraf 1200 ', collapse: true });
    await p.type('awal ');
    await p.click('#page p:nth-child(2001) b');
    await p.press('End');
    const start = await p.run(pageAndCaret);
    assert.deepEqual(start.caret, [' biasa.', '', true]);
    await p.run(spySiblings);
    await p.type('xyz');
    await p.press('Enter');
    await p.type('baru');
    // The status and the state write that follow the keys.
    await p.waitForFunction(() => /Paragraf 2000 berisi <b>teks<\/b> biasa\.xyz<\/p><p[^>]*>baru<\/p>/.test(S.doc.html) && !persistTimer);
    const spy = await p.run(() => { window.__sibOff(); return { ...window.__sib }; });
    assert.ok(spy.steps < 100, `steps between paragraphs: ${spy.steps}`);
    assert.ok(spy.lists < 10, `lists of the page's children: ${spy.lists}`);
    const typed = await p.run(pageAndCaret);
    assert.equal(await p.run(() => S.doc.html), typed.html);
    await p.waitForFunction(() => /^15\.002 kata · /.test(document.getElementById('stL').textContent));

    // Undo takes the run back, caret included; redo brings it again; so does the toolbar. On a loaded
    // machine a key may come after the pause that ends a run: each such pause is one step more.
    const htmlNow = async () => (await p.run(pageAndCaret)).html;
    const until = async (go, html) => { for (let i = 0; i < 9 && (await htmlNow()) !== html; i++) await go(); };
    await until(() => p.press('Control+z'), start.html);
    assert.deepEqual(await p.run(pageAndCaret), start);
    await until(() => p.press('Control+y'), typed.html);
    assert.equal(await htmlNow(), typed.html);
    await until(() => p.click('#tb-doc [data-c=undo]'), start.html);
    assert.deepEqual(await p.run(pageAndCaret), start);
    assert.equal(await p.run(() => document.activeElement.id), 'page');
    await until(() => p.click('#tb-doc [data-c=redo]'), typed.html);
    assert.equal(await htmlNow(), typed.html);
    // The stored state is the page: a reload brings back exactly what was typed.
    await p.run(async () => { syncDoc(); await persist(); return true; });
    await page.reload();
    await page.waitForFunction(() => window.__DOVIRA_READY === true);
    const back = await p.run(() => [S.doc && S.doc.html, ...RECENT.map((it) => it.data && it.data.html)].filter((h) => typeof h === 'string' && h.length > 100000));
    assert.ok(back.length > 0, 'the document is stored');
    for (const h of back) assert.equal(h, typed.html);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a long .docx keeps its markup as it goes in: the first state write after the open writes nothing again', async () => {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  const paras = Array.from({ length: 4000 }, (_, i) => `<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Baris ${i} </w:t></w:r><w:r><w:t>isi</w:t></w:r></w:p>`).join('');
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${paras}<w:tbl><w:tr><w:tc><w:p><w:r><w:t>sel</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>`);
  const b64 = (await zip.generateAsync({ type: 'nodebuffer' })).toString('base64');
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    const quoted = await p.run(async (b64) => {
      const bin = atob(b64);
      const u8 = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
      await openFileObj(new File([u8], 'panjang.docx'));
      // The first state write, in the task the open ended in: its paragraphs were quoted as they went in.
      let n = 0;
      const str = JSON.stringify;
      JSON.stringify = function (v, ...a) { if (typeof v === 'string') n++; return str.call(this, v, ...a); };
      try { syncRecent(); stateJSON(); } finally { JSON.stringify = str; }
      return n;
    }, b64);
    assert.ok(quoted < 100, `pieces quoted in the first state write after the open: ${quoted}`);
    await p.run(spySerialise);
    const r = await p.run(() => {
      syncDoc();
      const counts = docCounts();
      const out = { spy: { ...window.__spy }, stored: S.doc.html, counts };
      window.__spyOff();
      out.fresh = document.getElementById('page').innerHTML;
      return out;
    });
    assert.equal(r.spy.inner, 0, 'the page is not written whole');
    assert.equal(r.spy.outer, 0, 'no paragraph is written again');
    assert.equal(r.stored, r.fresh);
    assert.deepEqual(r.counts, { words: 4000 * 3 + 1, chars: r.counts.chars, withSpaces: r.counts.withSpaces });
    await same(p, 'opened .docx');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('saving a long document with Ctrl+S marks it saved without writing its markup through JSON', async () => {
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    await p.run(openDoc, await page.evaluate(longDoc, 3000));
    await p.run(select, { text: 'Paragraf 10 ', collapse: true });
    await p.type('baru ');
    await p.waitForFunction(() => UNSAVED.doc === true);
    await p.run(() => {
      // JSON texts of at least the markup's size written while the save is taken and marked.
      window.__big = 0;
      const stringify = JSON.stringify;
      const inSave = { n: 0 };
      JSON.stringify = function (v, ...rest) {
        const out = stringify.call(this, v, ...rest);
        if (inSave.n && typeof out === 'string' && out.length > 100000) window.__big++;
        return out;
      };
      for (const name of ['saveSnap', 'markSaved']) {
        const f = window[name];
        window[name] = function (...a) {
          inSave.n++;
          try { return f.apply(this, a); } finally { inSave.n--; }
        };
      }
      return true;
    });
    const download = page.waitForEvent('download');
    await p.press('Control+s');
    await download;
    await p.waitForFunction(() => UNSAVED.doc === false);
    const r = await p.run(() => ({ big: window.__big, orig: ORIG.doc && ORIG.doc.html === S.doc.html, text: /Paragraf 10 baru/.test(S.doc.html) }));
    assert.equal(r.big, 0, 'no JSON text of the whole document');
    assert.ok(r.orig && r.text);
    // An edit after the save makes it unsaved again.
    await p.type('lagi');
    await p.waitForFunction(() => UNSAVED.doc === true);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// Markup the page may hold at its top level, each case read back a node at a time from the stored
// text: the nodes must be those a parse of the whole text gives (comments, quoted ">" and "<" in
// attributes, elements without end tag, text between blocks, nested tables and lists, a "<" that
// starts no tag).
const PIECE_CASES = [
  '<p>satu</p><p>dua</p>',
  '\n  <p>spasi di depan</p>\n<p>dan di antara</p>  ',
  'teks lepas <b>tebal</b> lagi<p>lalu paragraf</p>ekor',
  '<!-- catatan --><p>a</p><!-- <p>bukan</p> --><p>b</p>',
  '<p title="a > b &amp; c" data-x=\'<p>\'>atribut</p><hr><br><img src="data:image/png;base64,AA==" alt="x > y"><p>c</p>',
  '<table><tbody><tr><td><table><tbody><tr><td>dalam</td></tr></tbody></table></td><td>x</td></tr></tbody></table><p>sesudah</p>',
  '<ol><li>a<ul><li>b</li></ul></li></ol><div class="pb" contenteditable="false"></div><p>3 &lt; 4 dan 5 <i>&gt;</i> 2</p>',
  '<p>a < b dan c <= d</p><pre>  kode\n  <b>x</b></pre><blockquote><p>kutip</p></blockquote>',
  '<textarea><p>bukan markup</p></textarea><p>sesudah area</p>',
  '<P CLASS="besar">huruf besar</P><p>kecil</p>',
  '<p>tidak ditutup<p>berikutnya',
];

test('stored markup read back a node at a time gives the nodes of a whole parse', async () => {
  const page = await openPage(env.browser, env.server.url);
  try {
    const got = await page.evaluate((cases) => cases.map((html) => {
      docReady();
      const whole = new DOMParser().parseFromString(html, 'text/html').body;
      const src = docMarkupSource(html);
      const box = document.createElement('div');
      let pieces = 0;
      for (let nodes = src.next(1); nodes; nodes = src.next(1)) {
        box.append(...nodes);
        pieces++;
      }
      return { want: whole.innerHTML, got: box.innerHTML, nodes: whole.childNodes.length, pieces, done: src.done() };
    }), PIECE_CASES);
    PIECE_CASES.forEach((html, i) => {
      assert.equal(got[i].got, got[i].want, html);
      assert.ok(got[i].done, html);
    });
    // Read a node at a time, not all at once.
    assert.ok(got[0].pieces === 2 && got[5].pieces === 2, JSON.stringify(got.map((g) => g.pieces)));
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// A long document put back from the recent list (as after a restart) goes in as an opened one: the
// start at once, the rest a slice per task while the page answers keys, a save meanwhile refused
// with the open's message, the stored markup never replaced by a part, and the first state write
// after it writes no node again. The page then holds exactly what was stored.
test('a long document restored from the recent list goes in a slice at a time and comes back whole', async () => {
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    await p.run(openDoc, await page.evaluate(longDoc, 3000));
    const stored = await p.run(async () => {
      const id = CUR.doc;
      syncRecent();
      await persist();
      // Another page in front and the document's tab closed: it is in the recent list only.
      openItem('doc', null);
      dropTabId('doc', id);
      window.__id = id;
      showHome();
      return RECENT.find((x) => x.id === id).data.html;
    });
    await p.run(() => {
      window.__keys = [];
      window.addEventListener('keydown', () => window.__keys.push([docLoading(), document.getElementById('page').childElementCount]), true);
      return true;
    });
    await page.click(`#home .ritem[data-id="${await p.run(() => window.__id)}"]`);
    const start = await p.run(() => [docLoading(), document.getElementById('page').childElementCount, S.app, onHome()]);
    assert.equal(start[0], true, 'the rest goes in after the start is shown');
    assert.ok(start[1] > 0 && start[1] < 3000, `paragraphs at once: ${start[1]}`);
    assert.deepEqual(start.slice(2), ['doc', false]);
    await page.keyboard.press('Shift');
    await page.keyboard.press('Control+s');
    const during = await p.run(async () => {
      syncDoc();
      const out = [window.__keys.slice(), document.getElementById('toast').textContent, S.doc.html.length, docLoading()];
      // Other work changed meanwhile reaches the work state at once, with the document whole.
      RECENT.push({ id: 'lain1', app: 'doc', title: 'Lain', at: Date.now(), data: { title: 'Lain', html: '<p>catatan lain</p>' } });
      TOUCH.add('lain1');
      await persist();
      const st = await Store.load();
      const rec = (id) => (st.recent.find((x) => x.id === id) || { data: {} }).data.html;
      out.push(out[3] && docLoading(), rec('lain1'), rec(window.__id) === S.doc.html);
      return out;
    });
    if (during[4]) assert.deepEqual(during.slice(5), ['<p>catatan lain</p>', true], 'a state write while restoring');
    assert.ok(during[0].some(([loading, n]) => loading && n < 3000), `keys answered while restoring: ${JSON.stringify(during[0])}`);
    if (during[3]) assert.match(during[1], /^Dokumen masih dibuka\. Tunggu sampai selesai, atau tekan Batal\.$/);
    assert.equal(during[2], stored.length, 'the stored markup stays whole while the page fills');
    await p.waitForFunction(() => !docLoading(), null, { timeout: 120000 });
    await p.run(spySerialise);
    const r = await p.run(() => {
      syncRecent();
      const json = stateJSON();
      const out = { spy: { ...window.__spy }, stored: S.doc.html, json: Array.isArray(json) ? json.join('').length : String(json).length, unsaved: UNSAVED.doc };
      window.__spyOff();
      out.fresh = document.getElementById('page').innerHTML;
      return out;
    });
    assert.equal(r.spy.inner, 0, 'the page is not written whole');
    assert.equal(r.spy.outer, 0, 'no paragraph is written again');
    assert.equal(r.fresh, stored, 'the page holds what was stored');
    assert.equal(r.stored, stored);
    assert.equal(r.unsaved, false);
    await same(p, 'restored document');
    // It types and undoes as any other document.
    await p.run(select, { text: 'Paragraf 2999 ', collapse: true });
    await p.type('akhir ');
    await p.waitForFunction(() => UNSAVED.doc === true);
    assert.match(await p.run(() => document.getElementById('page').lastElementChild.textContent), /^Paragraf 2999 akhir berisi/);
    await p.press('Control+z');
    assert.equal(await p.run(() => document.getElementById('page').innerHTML), stored);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// In the page: from now on, keeps the length of every text joined from a list that comes out longer
// than `most` characters. The browser's own store is left out: it takes the state as one text, so an
// auto-save that falls due meanwhile (on a busy machine it may) joins the whole state there; the
// shell is handed the pieces.
function spyJoins(most) {
  const join = Array.prototype.join;
  const save = Store.save;
  let storing = false;
  Store.save = function (...a) {
    storing = true;
    try { return save.apply(this, a); } finally { storing = false; }
  };
  const long = [];
  Array.prototype.join = function (...a) {
    const s = join.apply(this, a);
    if (s.length > most && !storing) long.push(s.length);
    return s;
  };
  window.__joins = long;
  window.__joinsOff = () => { Array.prototype.join = join; Store.save = save; };
  return true;
}

test('back on a long document\'s tab, its markup is known as stored: the state write and the next switch write none of it again', async () => {
  // Without the check of every state write against a whole serialisation, which joins the text it checks.
  const page = await openPage(env.browser, env.server.url, { saveCheck: false });
  const p = pgOf(page);
  try {
    await p.run(openDoc, await page.evaluate(longDoc, 3000));
    const id = await p.run(async () => { syncRecent(); await persist(); return CUR.doc; });
    await page.click('#ftabs .fadd');
    await p.waitForFunction((id) => CUR.doc !== id && document.getElementById('page').childElementCount === 1, id);
    await p.type('lain');
    await page.click(`#ftabs .ft[data-id="${id}"]`);
    await p.waitForFunction((id) => CUR.doc === id && !docLoading() && document.getElementById('page').childElementCount === 3000, id, { timeout: 120000 });
    await p.run(spyJoins, 100000);
    await p.run(spySerialise);
    const r = await p.run(() => {
      syncRecent();
      stateJSON();
      const out = { joins: window.__joins.slice(), spy: { ...window.__spy }, stored: S.doc.html, unsaved: UNSAVED.doc };
      window.__spyOff();
      out.fresh = document.getElementById('page').innerHTML;
      return out;
    });
    assert.deepEqual(r.joins, [], 'the markup is not joined again');
    assert.deepEqual(r.spy, { inner: 0, outer: 0 }, 'nothing is written out again');
    assert.equal(r.stored, r.fresh);
    assert.equal(r.unsaved, false);
    await same(p, 'document back on its tab');
    // Leaving it again stores it without joining it, and its paragraphs are taken out while the page
    // is out of the window (the engine then does not bring its layout up to date for each of them).
    await p.run(() => {
      window.__joins.length = 0;
      const pg = document.getElementById('page');
      const own = pg.replaceChildren;
      window.__emptied = [];
      pg.replaceChildren = function (...a) {
        window.__emptied.push([this.childElementCount, this.isConnected]);
        return own.apply(this, a);
      };
      return true;
    });
    await page.click('#ftabs .ft:not(.on)');
    await p.waitForFunction((id) => CUR.doc !== id, id);
    assert.deepEqual(await p.run(() => window.__joins.slice()), [], 'the markup is not joined when the tab is left');
    const emptied = await p.run(() => { delete document.getElementById('page').replaceChildren; return window.__emptied; });
    assert.ok(emptied.some(([n]) => n === 3000), `the long document was taken out: ${JSON.stringify(emptied)}`);
    assert.deepEqual(emptied.filter(([n, inWindow]) => n >= 2000 && inWindow), [], 'not while the page is in the window');
    assert.equal(await p.run(() => document.activeElement && document.activeElement.id), 'page');
    await p.run(() => window.__joinsOff());
    assert.equal(await p.run(() => document.getElementById('page').textContent), 'lain');
    // Back once more, typing lands in it, is stored, and undoes.
    await page.click(`#ftabs .ft[data-id="${id}"]`);
    await p.waitForFunction((id) => CUR.doc === id && !docLoading() && document.getElementById('page').childElementCount === 3000, id, { timeout: 120000 });
    assert.equal(await p.run(() => document.activeElement && document.activeElement.id), 'page');
    await p.run(select, { text: 'Paragraf 2999 ', collapse: true });
    await p.type('akhir ');
    await p.waitForFunction(() => UNSAVED.doc === true);
    await p.run(() => syncRecent());
    assert.match(await p.run(() => S.doc.html.slice(-200)), /Paragraf 2999 akhir berisi/);
    await same(p, 'typed after the switch');
    await p.press('Control+z');
    assert.doesNotMatch(await p.run(() => document.getElementById('page').lastElementChild.textContent), /akhir/);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('stored markup the cleaner changes late in a long document becomes the page\'s markup once whole', async () => {
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    const r = await p.run(async (html) => {
      // As read from the work state: not known to be clean.
      const item = { id: 'mentah1', app: 'doc', title: 'Mentah', at: Date.now(), data: { title: 'Mentah', html } };
      RECENT.push(item);
      openItem('doc', item);
      const first = docLoading();
      while (docLoading()) await new Promise((ok) => setTimeout(ok, 10));
      syncRecent();
      return { first, stored: S.doc.html, fresh: document.getElementById('page').innerHTML };
    }, (await page.evaluate(longDoc, 3000)).replace(/text-align:justify/g, 'text-align: justify;') + '<p onclick="alert(1)">akhir</p>');
    assert.equal(r.first, true, 'the rest went in slice by slice');
    assert.equal(r.stored, r.fresh);
    assert.doesNotMatch(r.stored, /onclick/);
    assert.match(r.stored, /akhir/);
    await same(p, 'cleaned as it went in');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

// In the page: from now on, counts the slices put into the page in the same task as markup was
// parsed for the document (a task's microtasks run only once it is over, so a mark set by a parse
// and cleared by a microtask is still set if the insertion follows in the same task).
function spySlices() {
  const pg = document.getElementById('page');
  const parse = DOMParser.prototype.parseFromString;
  const out = { appends: 0, sameTask: 0, kept: 0, nodes: 0 };
  let mark = false;
  DOMParser.prototype.parseFromString = function (...a) {
    if (!mark) { mark = true; queueMicrotask(() => { mark = false; }); }
    return parse.apply(this, a);
  };
  const append = pg.append;
  pg.append = function (...nodes) {
    out.appends++;
    if (mark) out.sameTask++;
    for (const x of nodes) { out.nodes++; if (DOC_MARK.html.has(x)) out.kept++; }
    return append.apply(this, nodes);
  };
  window.__slices = out;
  return true;
}

test('a long document is parsed and cleaned in tasks of their own, not in the task that inserts and lays it out', async () => {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  const paras = Array.from({ length: 6000 }, (_, i) => `<w:p><w:r><w:t xml:space="preserve">Baris ${i} isi</w:t></w:r></w:p>`).join('');
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${paras}</w:body></w:document>`);
  const b64 = (await zip.generateAsync({ type: 'nodebuffer' })).toString('base64');
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    await p.run(spySlices);
    const opened = await p.run(async (b64) => {
      const bin = atob(b64);
      const u8 = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
      await openFileObj(new File([u8], 'panjang.docx'));
      const out = { ...window.__slices, paras: document.querySelectorAll('#page p').length };
      Object.assign(window.__slices, { appends: 0, sameTask: 0, kept: 0, nodes: 0 });
      return out;
    }, b64);
    const restored = await p.run(async () => {
      const id = CUR.doc;
      syncRecent();
      openItem('doc', null);
      dropTabId('doc', id);
      openItem('doc', RECENT.find((x) => x.id === id));
      while (docLoading()) await new Promise((ok) => setTimeout(ok, 10));
      return { ...window.__slices, paras: document.querySelectorAll('#page p').length };
    });
    for (const [what, r] of [['open', opened], ['restore', restored]]) {
      assert.equal(r.paras, 6000, what);
      assert.ok(r.appends > 1, `${what}: slices ${r.appends}`);
      assert.equal(r.sameTask, 0, `${what}: slices inserted in the task that parsed them`);
      assert.equal(r.kept, r.nodes, `${what}: nodes inserted with their markup kept`);
    }
    await same(p, 'restored document');
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('a long opened document is parsed and cleaned within one inert document, and goes in as its pieces parsed one by one would give it', async () => {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  const cell = (t) => `<w:tc><w:p><w:r><w:t>${t}</w:t></w:r></w:p></w:tc>`;
  const paras = Array.from({ length: 5000 }, (_, i) => `<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Baris ${i} &amp; &lt;b&gt; </w:t></w:r><w:r><w:t>isi</w:t></w:r></w:p>` +
    (i % 1000 === 500 ? `<w:tbl><w:tr>${cell('a')}${cell('b')}</w:tr></w:tbl>` : '')).join('');
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${paras}</w:body></w:document>`);
  const docx = (await zip.generateAsync({ type: 'nodebuffer' })).toString('base64');
  const md = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i % 100 === 0 ? `## Bab ${i}\n\n- satu *${i}*\n- dua\n\n` : `Baris ${i} <b>bukan tag</b> & teks.\n\n`)).join('')).toString('base64');
  const page = await openPage(env.browser, env.server.url);
  const p = pgOf(page);
  try {
    for (const [name, b64] of [['panjang.docx', docx], ['panjang.md', md]]) {
      const r = await p.run(async ([b64, name]) => {
        const bin = atob(b64);
        const u8 = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
        let docs = 0;
        const parse = DOMParser.prototype.parseFromString;
        const make = DOMImplementation.prototype.createHTMLDocument;
        DOMParser.prototype.parseFromString = function (...a) { docs++; return parse.apply(this, a); };
        DOMImplementation.prototype.createHTMLDocument = function (...a) { docs++; return make.apply(this, a); };
        try {
          await openFileObj(new File([u8], name));
        } finally {
          DOMParser.prototype.parseFromString = parse;
          DOMImplementation.prototype.createHTMLDocument = make;
        }
        const chunks = name.endsWith('.docx') ? (await docxReadOff(u8.buffer)).chunks
          : (await readerRun('md', { text: new TextDecoder().decode(u8) })).chunks;
        return { docs, chunks: chunks.length, page: document.getElementById('page').innerHTML, want: chunks.map((c) => cleanHTML(c)).join('') };
      }, [b64, name]);
      assert.ok(r.chunks > 10, `${name}: pieces ${r.chunks}`);
      // A few for the blank page the open starts from, none per piece.
      assert.ok(r.docs <= 4, `${name}: ${r.docs} documents made for ${r.chunks} pieces`);
      assert.equal(r.page, r.want, name);
    }
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
