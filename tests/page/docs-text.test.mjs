// Plain text and Markdown import, page settings rules and the document load limits (DOM-free code).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadDocEngine } from '../fixtures/docs/engine.mjs';

const ev = loadDocEngine();
const call = (fn, ...args) => ev(`${fn}(...${JSON.stringify(args)})`);

test('txt2html: one paragraph per line, escaped, empty lines kept', () => {
  const cases = [
    ['', '<p><br></p>'],
    ['satu', '<p>satu</p>'],
    ['a\r\nb\n\nc', '<p>a</p><p>b</p><p><br></p><p>c</p>'],
    ['a\n', '<p>a</p>'],
    ['<script>x</script> & "q"', '<p>&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;</p>'],
  ];
  for (const [src, want] of cases) assert.equal(call('txt2html', src), want, JSON.stringify(src));
});

test('md2html: blocks, lists, code and inline marks', () => {
  const cases = [
    ['', '<p><br></p>'],
    ['# Satu\n## Dua\n### Tiga\n#### Empat', '<h1>Satu</h1><h2>Dua</h2><h3>Tiga</h3><p>#### Empat</p>'],
    ['- a\n* b\n+ c', '<ul><li>a</li><li>b</li><li>c</li></ul>'],
    ['1. a\n2) b\n\n3. c', '<ol><li>a</li><li>b</li></ol><ol><li>c</li></ol>'],
    ['- a\n1. b\nteks', '<ul><li>a</li></ul><ol><li>b</li></ol><p>teks</p>'],
    ['> kutip\n>rapat', '<blockquote>kutip</blockquote><blockquote>rapat</blockquote>'],
    ['---\n***', '<hr><hr>'],
    ['```\n<b>x</b>\n  y\n```\nz', '<pre>&lt;b&gt;x&lt;/b&gt;\n  y</pre><p>z</p>'],
    ['```js\nterbuka', '<pre>terbuka</pre>'],
    ['**tebal** dan *miring* dan `kode`', '<p><b>tebal</b> dan <i>miring</i> dan <code>kode</code></p>'],
    ['[situs](https://contoh.id/a?b=1&c=2)', '<p><a href="https://contoh.id/a?b=1&amp;c=2">situs</a></p>'],
    ['[jahat](javascript:alert(1))', '<p>[jahat](javascript:alert(1))</p>'],
    ['[x](https://a.id/"onmouseover=alert(1))', '<p><a href="https://a.id/&quot;onmouseover=alert(1">x</a>)</p>'],
    ['<img src=x onerror=alert(1)>', '<p>&lt;img src=x onerror=alert(1)&gt;</p>'],
  ];
  for (const [src, want] of cases) assert.equal(call('md2html', src), want, JSON.stringify(src));
});

// A line longer than the longest paragraph the editor lays out quickly becomes several paragraphs,
// cut at a blank near the end of a piece where there is one; every character is kept and the cut
// lines are counted for the opening message.
test('txt2html and md2html: a very long line becomes several paragraphs, every character kept', () => {
  const words = 'kata '.repeat(20000);
  const cases = [
    // [source, paragraphs, lines counted as cut]
    ['['.repeat(100000), 4, 1],
    ['x'.repeat(32768), 1, 0],
    ['x'.repeat(32769) + '\n' + '['.repeat(40000), 4, 2],
    [words.trim(), 4, 1],
  ];
  for (const fn of ['txt2html', 'md2html']) {
    for (const [src, paras, long] of cases) {
      const got = JSON.parse(ev(`(() => { const info = {}; const h = ${fn}(${JSON.stringify(src)}, info); `
        + `return JSON.stringify({ h, long: info.long || 0 }); })()`));
      const ps = got.h.match(/<p>[^<]*<\/p>/g) || [];
      assert.equal(ps.length, paras, `${fn} ${src.slice(0, 5)}… paragraphs`);
      assert.equal(ps.map((p) => p.slice(3, -4)).join('').length, src.replace(/\n/g, '').length, `${fn} every character kept`);
      assert.equal(got.long, long, `${fn} lines counted`);
      assert.ok(ps.every((p) => p.length - 7 <= 32768), `${fn} no paragraph over the limit`);
    }
  }
  // A cut near a blank falls after the blank: no word is split.
  const h = ev(`txt2html(${JSON.stringify(words.trim())})`);
  assert.ok((h.match(/<p>[^<]*<\/p>/g) || []).every((p) => /^<p>(kata )*kata ?<\/p>$/.test(p)));
});

test('page settings: paper, previews, margin fields', () => {
  assert.deepEqual(ev('docPaperMM(dps({ or: "l" }))'), [297, 210]);
  assert.deepEqual(ev('docPaperMM(dps({ sz: "toString" }))'), [210, 297]);
  assert.deepEqual(ev('docPaperMM(dps({ sz: "F4" }))'), [215, 330]);
  const prev = [
    [{}, ['', '']],
    [{ hdr: 'Kop', pn: 'hr' }, ['Kop   1', '']],
    [{ pn: 'hr', pnf: 'h' }, ['Halaman 1', '']],
    [{ ftr: 'Kaki', pn: 'fc', pnf: 'hn' }, ['', 'Kaki   Halaman 1 dari …']],
    [{ ftr: 'Kaki', pn: 'fr' }, ['', 'Kaki   1']],
  ];
  for (const [ps, want] of prev) assert.deepEqual(ev(`docHfPreview(dps(${JSON.stringify(ps)}))`), want, JSON.stringify(ps));
  for (const [mm, txt] of [[25, '2,5'], [12.7, '1,27'], [40, '4'], [0, '0']]) assert.equal(call('docCmField', mm), txt);
  for (const [txt, mm] of [['2,5', 25], ['1.27', 12.7], ['abc', 0], ['9', 80], ['-1', 0], ['2,54', 25.4]]) assert.equal(call('docMmFromField', txt), mm, txt);
});

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

test('document load limits', () => {
  // cleanHTML needs a DOM; here the html rule is covered by its own page test.
  ev('globalThis.cleanHTML = (h) => h');
  const d = ev(`sanitizeDoc(${JSON.stringify({
    file: 'a'.repeat(5000), title: 't'.repeat(300), html: '',
    ps: { sz: 'B5', or: 'x', mt: 'abc', mb: 90, ml: -5, mr: 30, hdr: 'h'.repeat(400), ha: 'justify', pn: 'zz', pnf: 'n' },
  })})`);
  assert.equal(d.file, undefined);
  assert.equal(d.title.length, 200);
  assert.equal(d.html, '<p><br></p>');
  assert.deepEqual({ ...d.ps, hdr: d.ps.hdr.length }, { sz: 'A4', or: 'p', mt: 20, mb: 80, ml: 0, mr: 30, hdr: 300, ftr: '', ha: 'center', pn: '', pnf: 'n', pn1: 0 });
  const deco = ev(`sanitizeDoc({ ps: { pn1: 1, deco: [
    { src: 'data:image/webp;base64,AAAA' }, { src: 'data:image/png;base64,AA AA', x: -999, y: 'q', w: 0, h: 2000 },
    { src: 'javascript:alert(1)' }, { src: 'data:image/gif;base64,R0lG");background:url(https://evil/x' },
    ...Array.from({ length: 14 }, () => ({ src: '${PNG}', x: 1, y: 2, w: 3, h: 4 })) ] } }).ps`);
  assert.equal(deco.pn1, 1);
  assert.equal(deco.deco.length, 12);
  assert.deepEqual(deco.deco[0], { src: 'data:image/png;base64,AAAA', x: -300, y: 0, w: 0.5, h: 900 });
  assert.ok(deco.deco.every((x) => /^data:image\/(png|gif|jpeg);base64,[A-Za-z0-9+/=]+$/.test(x.src)));
  assert.equal(ev('sanitizeDoc({ ps: { deco: [{ src: "data:image/webp;base64,AAAA" }] } }).ps.deco'), undefined);
  assert.equal(ev('sanitizeDoc(null).ps'), undefined);
  assert.equal(ev('sanitizeDoc({ file: "/a/b.docx" }).file'), '/a/b.docx');
});

test('decoration layers: last entry on top, quoted data URLs only, keyed by geometry', () => {
  const l = ev(`decoLayers({ deco: [{ src: '${PNG}', x: 1, y: 2, w: 3, h: 4 }, { src: 'data:image/jpeg;base64,/9j/', x: 5, y: 6, w: 7, h: 8 }] }, 297)`);
  assert.equal(l.dbi, `url("data:image/jpeg;base64,/9j/"), url("${PNG}")`);
  assert.equal(l.dbp, '5mm 6mm, 1mm 2mm');
  assert.equal(l.dbs, '7mm 8mm, 3mm 4mm');
  const other = ev(`decoLayers({ deco: [{ src: '${PNG}', x: 1, y: 2, w: 3, h: 5 }, { src: 'data:image/jpeg;base64,/9j/', x: 5, y: 6, w: 7, h: 8 }] }, 297)`);
  assert.notEqual(other.key, l.key);
  assert.deepEqual(ev(`decoLayers({ deco: [{ src: '${PNG}', x: 1, y: 2, w: 3, h: 4 }, { src: 'data:image/jpeg;base64,/9j/', x: 5, y: 6, w: 7, h: 8 }] }, 297, ${JSON.stringify(l.key)})`), { key: l.key });
  assert.equal(ev(`decoLayers({ deco: [{ src: 'x");background:url(https://evil/a.png' }] }, 297)`), null);
  assert.equal(ev('decoLayers({}, 297)'), null);
});
