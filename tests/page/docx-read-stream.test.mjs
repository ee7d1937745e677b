// Word documents in: the reader worker converts the body a block at a time as it parses it, where the
// page's reader (the engine's XML parser) has the body whole. For a table of packages whose blocks
// lean on each other (lists, sections, text boxes, notes, tables, the block limit) both give the
// same document, message and page settings, each as the reading rules make it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { openPage, useBrowser } from './harness.mjs';
import { DOCX_NS as W } from './doc-fixtures.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';

// A package whose word/document.xml is `doc` (the whole part), with optional parts and relationships.
async function pkg(doc, parts = {}, rels = '') {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>');
  zip.file('word/document.xml', doc);
  zip.file('word/_rels/document.xml.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels}</Relationships>`);
  zip.file('word/styles.xml', `<w:styles ${W}><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>` +
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style></w:styles>');
  for (const [path, data] of Object.entries(parts)) zip.file(path, data);
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}
const body = (inner, parts, rels) => pkg(`<?xml version="1.0" encoding="UTF-8"?><w:document ${W}><w:body>${inner}</w:body></w:document>`, parts, rels);

const para = (text, ppr = '') => `<w:p>${ppr ? `<w:pPr>${ppr}</w:pPr>` : ''}<w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
const li = (text, numId, ilvl = 0) => para(text, `<w:numPr><w:ilvl w:val="${ilvl}"/><w:numId w:val="${numId}"/></w:numPr>`);
const cell = (inner, tcpr = '') => `<w:tc>${tcpr ? `<w:tcPr>${tcpr}</w:tcPr>` : ''}${inner}</w:tc>`;
const table = (rows) => `<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>${rows.map((r) => `<w:tr>${r.join('')}</w:tr>`).join('')}</w:tbl>`;
const numbering = `<w:numbering ${W}>
  <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num></w:numbering>`;
const textBox = (inner) => `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:extent cx="900000" cy="300000"/><a:graphic><a:graphicData uri="${'http://schemas.microsoft.com/office/word/2010/wordprocessingShape'}"><wps:wsp><wps:txbx><w:txbxContent>${inner}</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>${para('cadangan')}</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>jangkar</w:t></w:r></w:p>`;
const notes = (kind, items) => `<w:${kind}s ${W}>${items.map(([id, text]) => `<w:${kind} w:id="${id}">${para(text)}</w:${kind}>`).join('')}</w:${kind}s>`;
const hf = (kind, text) => `<w:${kind} ${W}>${para(text, '<w:jc w:val="center"/>')}</w:${kind}>`;
const sectRefs = '<w:headerReference w:type="default" r:id="h1"/><w:footerReference w:type="default" r:id="f1"/>';
const hfRels = `<Relationship Id="h1" Type="${REL}header" Target="header1.xml"/><Relationship Id="f1" Type="${REL}footer" Target="footer1.xml"/>`;
const hfParts = { 'word/header1.xml': hf('hdr', 'Kepala naskah'), 'word/footer1.xml': hf('ftr', 'Kaki naskah') };

const CASES = [
  ['lists running over blocks, broken by a table and a heading', () => body(li('satu', 1) + li('titik', 1, 1) + li('dua', 1) +
    table([[cell(para('a')), cell(para('b'))]]) + li('tiga', 1) + para('Judul', '<w:pStyle w:val="Heading1"/>') + li('empat', 1), { 'word/numbering.xml': numbering }),
  (r) => assert.match(r.html, /^<ol><li>satu<ul><li>titik<\/li><\/ul><\/li><li>dua<\/li><\/ol><table>.*<\/table><ol start="3"><li>tiga<\/li><\/ol><h1>Judul<\/h1><ol start="4"><li>empat<\/li><\/ol>$/)],
  ['sections: a break in a paragraph, the last section with its header and footer', () => body(para('bab satu') +
    para('akhir bab', '<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr>') + para('bab dua') +
    `<w:sectPr>${sectRefs}<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:bottom="1134" w:left="1701" w:right="850"/><w:titlePg/></w:sectPr>`, hfParts, hfRels),
  (r) => assert.deepEqual([r.ps.or, r.ps.ml, r.ps.mr, r.ps.hdr, r.ps.ftr, r.ps.pn1], ['p', 30, 15, 'Kepala naskah', 'Kaki naskah', 0])],
  ['the only section properties inside the last paragraph', () => body(para('satu') +
    para('dua', `<w:sectPr>${sectRefs}<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr>`), hfParts, hfRels),
  (r) => assert.deepEqual([r.ps.or, r.ps.hdr, r.ps.ftr], ['l', 'Kepala naskah', 'Kaki naskah'])],
  ['section properties before the last block, and in a paragraph after them', () => body(para('satu') +
    '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>' + para('dua', '<w:sectPr><w:pgSz w:w="16838" w:h="11906"/></w:sectPr>')),
  (r) => assert.deepEqual([r.ps.sz, r.ps.or], ['Letter', 'p'])],
  ['text boxes: their paragraphs follow the anchoring paragraph', () => body(para('sebelum') + textBox(para('dalam kotak') + li('butir kotak', 1)) +
    li('sesudah', 1), { 'word/numbering.xml': numbering }),
  (r) => assert.equal(r.html, '<p>sebelum</p><p>jangkar</p><p>dalam kotak</p><ol><li>butir kotak</li><li>sesudah</li></ol>')],
  ['footnotes and endnotes in one sequence after the body', () => body(
    '<w:p><w:r><w:t>kalimat</w:t></w:r><w:r><w:footnoteReference w:id="2"/></w:r></w:p>' +
    table([[cell('<w:p><w:r><w:t>sel</w:t></w:r><w:r><w:endnoteReference w:id="5"/></w:r></w:p>'), cell(para('b'))]]) +
    '<w:p><w:r><w:footnoteReference w:id="3"/></w:r></w:p>',
  { 'word/footnotes.xml': notes('footnote', [['2', 'catatan kaki dua'], ['3', 'catatan kaki tiga']]), 'word/endnotes.xml': notes('endnote', [['5', 'catatan akhir']]) }),
  (r) => assert.match(r.html, /^<p>kalimat<sup>1<\/sup><\/p><table>.*<td>sel<sup>2<\/sup><\/td>.*<p><sup>3<\/sup><\/p><ol><li>catatan kaki dua<\/li><li>catatan akhir<\/li><li>catatan kaki tiga<\/li><\/ol>$/)],
  ['tables: merges, a nested table, a table last in the body', () => body(para('awal') +
    table([[cell(para('gabung'), '<w:gridSpan w:val="2"/>')], [cell(para('tinggi'), '<w:vMerge w:val="restart"/>'), cell(table([[cell(para('dalam')), cell(para('x'))]]))],
      [cell('<w:p/>', '<w:vMerge/>'), cell(para('y'), '<w:shd w:fill="FFFF00"/>')]])),
  (r) => assert.match(r.html, /rowspan="2">tinggi<\/td><td><table>.*>dalam<\/td>.*<\/table><\/td><\/tr><tr><td style="background-color:#ffff00">y<\/td><\/tr><\/tbody><\/table>$/)],
  ['containers, a drop cap and page breaks between blocks', () => body(
    `<w:sdt><w:sdtContent>${para('di dalam sdt')}${li('butir', 1)}</w:sdtContent></w:sdt><w:customXml>${li('butir lagi', 1)}</w:customXml>` +
    para('H', '<w:framePr w:dropCap="drop"/>') + para('uruf besar') + '<w:p><w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r></w:p>' +
    para('baru', '<w:pageBreakBefore/>') + '<w:p/>', { 'word/numbering.xml': numbering }),
  (r) => assert.equal(r.html, '<p>di dalam sdt</p><ol><li>butir</li><li>butir lagi</li></ol><p>Huruf besar</p><p>ab</p><div class="pb"></div><div class="pb"></div><p>baru</p><p><br></p>')],
  ['a drop cap last in the body', () => body(para('satu') + para('D', '<w:framePr w:dropCap="drop"/>')), (r) => assert.equal(r.html, '<p>satu</p><p>D</p>')],
  ['space, comments, a processing instruction and character data between the blocks', () => body(
    `\n  ${para('satu')}\n  <!-- catatan -->\n  <?pi x?>\n  <![CDATA[ teks lepas ]]>\n  ${para('dua &amp; tiga')}\n  `),
  (r) => assert.equal(r.html, '<p>satu</p><p>dua &amp; tiga</p>')],
  ['an empty body', () => pkg(`<w:document ${W}><w:body/></w:document>`), (r) => assert.equal(r.html, '<p><br></p>')],
  ['a second body after the first, and one inside a paragraph', () => pkg(`<?xml version="1.0"?><w:document ${W}><w:body>${para('satu')}` +
    `<w:p><w:body>${para('bersarang')}</w:body><w:r><w:t>dua</w:t></w:r></w:p></w:body><w:body>${para('kedua')}</w:body></w:document>`),
  (r) => assert.deepEqual([r.html, r.skipped], ['<p>satu</p><p>dua</p>', { body: 2 }])],
  ['no body at all', () => pkg(`<w:document ${W}><w:x/></w:document>`), (r) => assert.match(r.error, /isi dokumen tidak ada/)],
  ['a body that breaks after its first blocks', () => pkg(`<w:document ${W}><w:body>${para('satu')}${para('dua')}<w:p><w:r></w:p></w:body></w:document>`),
    (r) => assert.match(r.error, /rusak/)],
  ['a table running past the kept blocks', () => body('<w:p><w:r><w:t>x</w:t></w:r></w:p>'.repeat(59998) +
    table([[cell(para('a')), cell(para('b'))], [cell(para('c')), cell(para('d'))]]) + para('sesudah')),
  (r) => { assert.equal(r.cut, true); assert.match(r.html, /<p>x<\/p><table>.*<td>a<\/td>/); assert.doesNotMatch(r.html, /<td>d<\/td>|sesudah/); }],
];

test('the body read a block at a time gives the same document as read whole', async () => {
  const page = await openPage(browser, server.url);
  for (const [name, make, check] of CASES) {
    const b64 = (await make()).toString('base64');
    const r = await page.evaluate(async (b) => {
      const bin = atob(b);
      const u = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
      // What the opening message names, as the opener takes it from either reader.
      const named = (s) => Object.fromEntries(DOC_SKIP_TEXT.map(([k]) => [k, Number(s && s[k]) || 0]).filter(([, n]) => n > 0));
      const out = {};
      try {
        const w = await docxReadOff(u.buffer);
        out.parts = { html: w.chunks.join(''), ps: w.ps, cut: w.cut, skipped: named(w.skipped) };
      } catch (e) {
        out.parts = { error: String(e && (e.userMsg || e.message)) };
      }
      try {
        const x = await readDocx(u);
        out.whole = { html: x.html, ps: x.ps, cut: x.cut, skipped: named(x.skipped) };
      } catch (e) {
        out.whole = { error: String(e && (e.userMsg || e.message)) };
      }
      return out;
    }, b64);
    assert.deepEqual(r.parts, r.whole, name);
    try { check(r.parts); } catch (e) { e.message = name + ': ' + e.message; throw e; }
  }
  assert.deepEqual(page.errors.map(String), []);
});
