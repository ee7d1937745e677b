// Word documents in: the .docx reader in Chromium. Files made by LibreOffice Writer from Debian are
// opened through the file opener and compared with LibreOffice's own text of the same file; a table
// of small hand-made packages covers the reading rules; hostile packages end quickly with a message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { openPage, useBrowser, loadBound } from './harness.mjs';
import { SOFFICE, soffice, readWord, openThrough, sameText, LAPORAN, SAMPUL, loReading, sameWords, docPageWords, coverParts, DOCX_NS as W } from './doc-fixtures.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });
let dir;
before(() => { dir = mkdtempSync(join(tmpdir(), 'dovira-docx-read-')); });
after(() => { if (dir && !process.env.DOVIRA_KEEP) rmSync(dir, { recursive: true, force: true }); });

const WPS = 'http://schemas.microsoft.com/office/word/2010/wordprocessingShape';
const WPG = 'http://schemas.microsoft.com/office/word/2010/wordprocessingGroup';
const MATH = 'http://schemas.openxmlformats.org/officeDocument/2006/math';

// A minimal package: the body's inner XML, and optional parts (path -> text or bytes).
async function docx(body, parts = {}, rels = '') {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>');
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document ${W}><w:body>${body}</w:body></w:document>`);
  zip.file('word/_rels/document.xml.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels}</Relationships>`);
  // 12 pt text unless the case brings its styles: paragraphs then state no size of their own.
  zip.file('word/styles.xml', `<w:styles ${W}><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults></w:styles>`);
  for (const [path, data] of Object.entries(parts)) zip.file(path, data);
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

const para = (text, ppr = '') => `<w:p>${ppr ? `<w:pPr>${ppr}</w:pPr>` : ''}<w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
const numbering = `<?xml version="1.0" encoding="UTF-8"?><w:numbering ${W}>
  <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>
  <w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
  <w:abstractNum w:abstractNumId="3"><w:lvl w:ilvl="0"><w:start w:val="3"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>
  <w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>
  <w:num w:numId="3"><w:abstractNumId w:val="3"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>
</w:numbering>`;
const li = (text, numId, ilvl = 0) => para(text, `<w:numPr><w:ilvl w:val="${ilvl}"/><w:numId w:val="${numId}"/></w:numPr>`);
const sect = (inner) => `<w:sectPr>${inner}</w:sectPr>`;
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
// A 2 × 2 24-bit BMP.
const BMP = (() => {
  const b = Buffer.alloc(54 + 16);
  b.write('BM', 0); b.writeUInt32LE(b.length, 2); b.writeUInt32LE(54, 10); b.writeUInt32LE(40, 14);
  b.writeInt32LE(2, 18); b.writeInt32LE(2, 22); b.writeUInt16LE(1, 26); b.writeUInt16LE(24, 28); b.writeUInt32LE(16, 34);
  for (let i = 54; i < b.length; i++) b[i] = 0x80;
  return b;
})();
const picRel = (id, target) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="${target}"/>`;
const inlinePic = (id, cx = 9525 * 120) => `<w:p><w:r><w:drawing><wp:inline><wp:extent cx="${cx}" cy="952500"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="${id}"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>`;

const read = (page, bytes) => readWord(page, bytes, 'docx');

const CASES = [
  ['single line spacing gives 1.2', () => docx(para('a', '<w:spacing w:line="240"/>')), (r) => assert.match(r.html, /line-height:\s*1\.2\b/)],
  ['spacing 300 is the page default: no line height', () => docx(para('a', '<w:spacing w:line="300"/>')), (r) => assert.doesNotMatch(r.html, /line-height/)],
  ['spacing 1000 is clamped to 4', () => docx(para('a', '<w:spacing w:line="1000"/>')), (r) => assert.match(r.html, /line-height:\s*4\b/)],
  ['an interrupted numbered list continues its numbers', () => docx(li('satu', 1) + li('dua', 1) + para('sela') + li('tiga', 1), { 'word/numbering.xml': numbering }),
    (r) => assert.match(r.html, /<ol><li>satu<\/li><li>dua<\/li><\/ol><p>sela<\/p><ol start="3"><li>tiga<\/li><\/ol>/)],
  ['a bullet list followed by a numbered one closes the first', () => docx(li('titik', 2) + li('angka', 1), { 'word/numbering.xml': numbering }),
    (r) => assert.match(r.html, /<ul><li>titik<\/li><\/ul><ol><li>angka<\/li><\/ol>/)],
  ['level start and its override: a list exported to start at 5 reopens at 5', () => docx(li('lima', 3) + li('enam', 3), { 'word/numbering.xml': numbering }),
    (r) => assert.match(r.html, /<ol start="5"><li>lima<\/li><li>enam<\/li><\/ol>/)],
  ['nested letters inside a numbered item', () => docx(li('satu', 1) + li('a', 1, 1) + li('dua', 1), { 'word/numbering.xml': numbering }),
    (r) => assert.match(r.html, /<ol><li>satu<ol style="list-style-type:lower-alpha"><li>a<\/li><\/ol><\/li><li>dua<\/li><\/ol>/)],
  ['borders all nil: borderless table', () => docx(`<w:tbl><w:tblPr><w:tblBorders>${['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((s) => `<w:${s} w:val="nil"/>`).join('')}</w:tblBorders></w:tblPr><w:tr><w:tc>${para('x')}</w:tc></w:tr></w:tbl>`),
    (r) => assert.match(r.html, /<table class="nob">/)],
  ['no borders element but a grid style: borders kept', () => docx(`<w:tbl><w:tblPr><w:tblStyle w:val="TableGRID"/></w:tblPr><w:tr><w:tc>${para('x')}</w:tc></w:tr></w:tbl>`),
    (r) => assert.match(r.html, /<table>/)],
  ['a cell with two paragraphs keeps both; one plain paragraph goes in directly', () => docx(`<w:tbl><w:tr><w:tc>${para('p1')}${para('p2')}</w:tc><w:tc>${para('satu')}</w:tc></w:tr></w:tbl>`,
  ),
    (r) => assert.match(r.html, /<td><p>p1<\/p><p>p2<\/p><\/td><td>satu<\/td>/)],
  ['a vertical merge over three rows', () => docx(`<w:tbl><w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="3000"/></w:tblGrid>${[0, 1, 2].map((k) => `<w:tr><w:tc><w:tcPr>${k ? '<w:vMerge/>' : '<w:vMerge w:val="restart"/>'}</w:tcPr>${para(k ? '' : 'gabung')}</w:tc><w:tc>${para('r' + k)}</w:tc></w:tr>`).join('')}</w:tbl>`),
    (r) => {
      assert.match(r.html, /<col style="width:25\.00%"><col style="width:75\.00%">/);
      assert.match(r.html, /<tr><td rowspan="3">gabung<\/td><td>r0<\/td><\/tr><tr><td>r1<\/td><\/tr><tr><td>r2<\/td><\/tr>/);
    }],
  ['US Letter paper', () => docx(para('a') + sect('<w:pgSz w:w="12240" w:h="15840"/>')), (r) => assert.deepEqual([r.ps.sz, r.ps.or], ['Letter', 'p'])],
  ['A4 landscape', () => docx(para('a') + sect('<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="1134" w:bottom="1134" w:left="1701" w:right="999999"/>')),
    (r) => assert.deepEqual([r.ps.sz, r.ps.or, r.ps.mt, r.ps.ml, r.ps.mr], ['A4', 'l', 20, 30, 80])],
  ['a footer holding only a PAGE field: no text, page number centred', () => docx(para('a') + sect('<w:footerReference w:type="default" r:id="f1"/>'),
    { 'word/footer1.xml': `<w:ftr ${W}><w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p></w:ftr>` },
    '<Relationship Id="f1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>'),
    (r) => assert.deepEqual([r.ps.ftr, r.ps.pn], ['', 'fc'])],
  ['a right-aligned footer "Halaman N dari M" sets the page number form', () => docx(para('a') + sect('<w:footerReference w:type="default" r:id="f1"/>'),
    { 'word/footer1.xml': `<w:ftr ${W}><w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t xml:space="preserve">Halaman </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>2</w:t></w:r></w:fldSimple><w:r><w:t xml:space="preserve"> dari </w:t></w:r><w:fldSimple w:instr=" NUMPAGES "><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p></w:ftr>` },
    '<Relationship Id="f1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>'),
    (r) => assert.deepEqual([r.ps.ftr, r.ps.pn, r.ps.pnf], ['', 'fr', 'hn'])],
  ['a header of only the page number is no header text', () => docx(para('a') + sect('<w:headerReference w:type="default" r:id="h1"/><w:titlePg/>'),
    { 'word/header1.xml': `<w:hdr ${W}><w:p><w:r><w:t>7</w:t></w:r></w:p></w:hdr>` },
    '<Relationship Id="h1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>'),
    (r) => assert.deepEqual([r.ps.hdr, r.ps.pn1], ['', 0])],
  ['pictures: png in, emf out, 700 px at most, each part read once', () => docx(inlinePic('p1', 9525 * 900) + inlinePic('p1') + inlinePic('e1'),
    { 'word/media/a.png': PNG, 'word/media/b.emf': Buffer.from('not a picture') }, picRel('p1', 'media/a.png') + picRel('e1', '../word/media/b.emf')),
    (r) => {
      const imgs = r.html.match(/<img [^>]*>/g) || [];
      assert.equal(imgs.length, 2);
      assert.match(imgs[0], /width:700px/);
      assert.match(imgs[1], /width:120px/);
      assert.match(imgs[0], /src="data:image\/png;base64,/);
    }],
  ['a BMP picture becomes a PNG instead of vanishing', () => docx(inlinePic('b1'), { 'word/media/x.bmp': BMP }, picRel('b1', 'media/x.bmp')),
    (r) => assert.match(r.html, /<img src="data:image\/png;base64,[^"]+" alt="" style="width:120px;max-width:100%">/)],
  ['more than 12 header pictures: the first 12 are kept', () => docx(para('a') + sect('<w:headerReference w:type="default" r:id="h1"/>'),
    { 'word/header1.xml': `<w:hdr ${W}>${Array.from({ length: 14 }, () => inlinePic('p1')).join('')}</w:hdr>`, 'word/media/a.png': PNG,
      'word/_rels/header1.xml.rels': `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${picRel('p1', 'media/a.png')}</Relationships>` },
    '<Relationship Id="h1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>'),
    (r) => assert.equal(r.ps.deco.length, 12)],
  ['a text watermark with "&" in its text and font becomes a picture', () => docx(para('a') + sect('<w:headerReference w:type="default" r:id="h1"/>'),
    { 'word/header1.xml': `<w:hdr ${W}><w:p><w:r><w:pict><v:shape style="position:absolute;width:400pt;height:100pt;rotation:315;mso-position-horizontal:center;mso-position-horizontal-relative:margin;mso-position-vertical:center;mso-position-vertical-relative:margin" fillcolor="#c0c0c0"><v:fill opacity=".5"/><v:textpath style="font-family:&quot;Tom &amp; Jerry&quot;" string="R&amp;D RAHASIA"/></v:shape></w:pict></w:r></w:p></w:hdr>` },
    '<Relationship Id="h1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>'),
    (r) => {
      assert.equal(r.ps.deco.length, 1);
      assert.match(r.ps.deco[0].src, /^data:image\/png;base64,/);
      assert.ok(r.ps.deco[0].w > 100 && r.ps.deco[0].h > 100, JSON.stringify({ w: r.ps.deco[0].w, h: r.ps.deco[0].h }));
    }],
  ['colours reach styles only as hex digits', () => docx(`<w:p><w:r><w:rPr><w:color w:val="f00;position:fixed"/><w:shd w:fill="00FF00"/></w:rPr><w:t>warna</w:t></w:r></w:p>`),
    (r) => { assert.doesNotMatch(r.html, /fixed/); assert.match(r.html, /background-color:#00ff00/); }],
  ['text moved with tracked changes is kept; deleted text is not', () => docx(`<w:p><w:moveTo><w:r><w:t>pindah</w:t></w:r></w:moveTo><w:del><w:r><w:delText>hapus</w:delText></w:r></w:del><w:ins><w:r><w:t>sisip</w:t></w:r></w:ins></w:p>`),
    (r) => { assert.match(r.html, /pindahsisip/); assert.doesNotMatch(r.html, /hapus/); }],
  ['styles: heading, title, quote, defaults and toggles', () => docx(para('judul', '<w:pStyle w:val="Title"/>') + para('bab', '<w:pStyle w:val="H2"/>') + para('kutip', '<w:pStyle w:val="Q"/>') +
    `<w:p><w:r><w:rPr><w:rStyle w:val="Strong"/><w:i w:val="0"/></w:rPr><w:t>kuat</w:t></w:r></w:p>`, {
    'word/styles.xml': `<w:styles ${W}><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/><w:rFonts w:ascii="Liberation Serif"/></w:rPr></w:rPrDefault></w:docDefaults>
      <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/></w:style>
      <w:style w:type="paragraph" w:styleId="H2"><w:name w:val="heading 2"/><w:basedOn w:val="Title"/></w:style>
      <w:style w:type="paragraph" w:styleId="Q"><w:name w:val="Intense Quote"/></w:style>
      <w:style w:type="character" w:styleId="Strong"><w:name w:val="Strong"/><w:rPr><w:b/><w:i/></w:rPr></w:style></w:styles>` }),
    (r) => {
      assert.match(r.html, /^<h1[^>]*>judul<\/h1><h2[^>]*>bab<\/h2><blockquote[^>]*>kutip<\/blockquote>/);
      assert.match(r.html, /<b>kuat<\/b>/);
      assert.doesNotMatch(r.html, /<i>kuat/);
      assert.match(r.html, /font-family:&quot;Liberation Serif&quot;/);
    }],
  ['a page break inside a paragraph follows it', () => docx(`<w:p><w:r><w:t>sebelum</w:t><w:br w:type="page"/><w:t>sesudah</w:t></w:r></w:p>`),
    (r) => assert.match(r.html, /<p>sebelumsesudah<\/p><div class="pb"><\/div>/)],
  ['only web and mail links', () => docx(`<w:p><w:hyperlink r:id="l1"><w:r><w:t>web</w:t></w:r></w:hyperlink><w:hyperlink r:id="l2"><w:r><w:t>js</w:t></w:r></w:hyperlink></w:p>`, {},
    '<Relationship Id="l1" Type="x/hyperlink" Target="https://contoh.id/a?b=1&amp;c=2" TargetMode="External"/><Relationship Id="l2" Type="x/hyperlink" Target="javascript:alert(1)" TargetMode="External"/>'),
    (r) => { assert.match(r.html, /<a href="https:\/\/contoh\.id\/a\?b=1&amp;c=2">web<\/a>js/); }],
  ['a picture inside alternate content: the choice is read, the fallback not twice', () => docx(
    `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wpg"><w:drawing><wp:anchor><wp:extent cx="1905000" cy="952500"/><a:graphic><a:graphicData uri="${WPG}"><wpg:wgp>` +
    `<pic:pic><pic:blipFill><a:blip r:embed="p1"/></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="952500"/></a:xfrm></pic:spPr></pic:pic>` +
    `<pic:pic><pic:blipFill><a:blip r:embed="p1"/></pic:blipFill><pic:spPr><a:xfrm><a:off x="952500" y="0"/><a:ext cx="476250" cy="476250"/></a:xfrm></pic:spPr></pic:pic>` +
    `</wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>` +
    `<mc:Fallback><w:pict><v:group><v:shape><v:imagedata r:id="p1"/></v:shape></v:group></w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>sesudah gambar</w:t></w:r></w:p>`,
  { 'word/media/a.png': PNG }, picRel('p1', 'media/a.png')),
  (r) => {
    assert.equal((r.html.match(/<img /g) || []).length, 2);
    assert.match(r.html, /width:100px;[^"]*" class="fl"><img [^>]*width:50px/);
    assert.match(r.html, /sesudah gambar/);
  }],
  ['a choice the reader cannot use: the fallback picture is read', () => docx(
    `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="w99"><w:drawing><x:lain xmlns:x="urn:x"/></w:drawing></mc:Choice>` +
    `<mc:Fallback><w:pict><v:shape style="width:20pt"><v:imagedata r:id="p1"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>`,
  { 'word/media/a.png': PNG }, picRel('p1', 'media/a.png')),
  (r) => assert.equal((r.html.match(/<img /g) || []).length, 1)],
  ['text boxes follow the paragraph that anchors them, read once (choice or VML alone)', () => docx(
    `<w:p><w:r><w:t>jangkar</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><a:graphic><a:graphicData uri="${WPS}"><wps:wsp><wps:txbx><w:txbxContent>` +
    `${para('sampul satu')}${para('sampul dua', '<w:pStyle w:val="Title"/>')}</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>` +
    `<mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent>${para('sampul satu')}${para('sampul dua')}</w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>` +
    `<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>${para('kotak lama')}</w:txbxContent></v:textbox></v:shape></w:pict></w:r><w:r><w:t>kedua</w:t></w:r></w:p>` + para('akhir'),
  { 'word/styles.xml': `<w:styles ${W}><w:style w:styleId="Title"><w:name w:val="Title"/></w:style></w:styles>` }),
  (r) => assert.match(r.html, /^<p[^>]*>jangkar<\/p><p[^>]*>sampul satu<\/p><h1[^>]*>sampul dua<\/h1><p[^>]*>kedua<\/p><p[^>]*>kotak lama<\/p><p[^>]*>akhir<\/p>$/)],
  ['footnotes and endnotes: superscript marks in one sequence, their texts a numbered list at the end', () => docx(
    `<w:p><w:r><w:t>satu</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="2"/></w:r><w:r><w:t xml:space="preserve"> dua</w:t></w:r><w:r><w:endnoteReference w:id="1"/></w:r></w:p>` + para('tiga'),
  {
    'word/footnotes.xml': `<w:footnotes ${W}><w:footnote w:type="separator" w:id="0"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:id="2"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Sumber &amp; rujukan.</w:t></w:r></w:p><w:p><w:r><w:t>Baris kedua.</w:t></w:r></w:p></w:footnote></w:footnotes>`,
    'word/endnotes.xml': `<w:endnotes ${W}><w:endnote w:id="1"><w:p><w:r><w:endnoteRef/></w:r><w:r><w:t>Akhir kata.</w:t></w:r></w:p></w:endnote></w:endnotes>`,
  }),
  (r) => assert.match(r.html, /^<p>satu<sup>1<\/sup> dua<sup>2<\/sup><\/p><p>tiga<\/p><ol><li> Sumber &amp; rujukan\.<br>Baris kedua\.<\/li><li>Akhir kata\.<\/li><\/ol>$/)],
  ['headings by outline level: the paragraph\'s own, else its style\'s; level 9 is body text', () => docx(
    para('bab', '<w:pStyle w:val="Bab"/>') + para('sub', '<w:outlineLvl w:val="1"/>') + para('badan', '<w:pStyle w:val="Bab"/><w:outlineLvl w:val="9"/>') + para('dalam', '<w:outlineLvl w:val="5"/>'),
  { 'word/styles.xml': `<w:styles ${W}><w:style w:styleId="Bab"><w:name w:val="Bab Utama"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style></w:styles>` }),
  (r) => assert.match(r.html, /^<h1[^>]*>bab<\/h1><h2[^>]*>sub<\/h2><p[^>]*>badan<\/p><p[^>]*>dalam<\/p>$/)],
  ['a drop cap in its own frame stays joined to its word', () => docx(
    `<w:p><w:pPr><w:framePr w:dropCap="drop" w:lines="3" w:wrap="around" w:vAnchor="text" w:hAnchor="text"/></w:pPr><w:r><w:rPr><w:sz w:val="96"/></w:rPr><w:t>D</w:t></w:r></w:p>` + para('ahulu kala') +
    `<w:p><w:pPr><w:framePr w:dropCap="margin"/></w:pPr><w:r><w:t>S</w:t></w:r></w:p>`),
  (r) => assert.match(r.html, /^<p><span style="font-size:48pt">D<\/span>ahulu kala<\/p><p>S<\/p>$/)],
  ['what the editor cannot hold is named: charts, SmartArt, objects, equations (kept as text), comments, further bodies', async () => {
    const frame = (uri) => `<w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="952500"/><a:graphic><a:graphicData uri="${uri}"><c:chart xmlns:c="urn:c" r:id="c1"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>`;
    const b = await docx(frame('http://schemas.openxmlformats.org/drawingml/2006/chart') + frame('http://schemas.openxmlformats.org/drawingml/2006/diagram') +
      `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="cx1"><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/drawing/2014/chartex"/></a:graphic></wp:inline></w:drawing></mc:Choice>` +
      `<mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent>${para('Grafik ini tidak tersedia')}</w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>` +
      `<w:p><w:r><w:object><v:shape><v:imagedata r:id="e1"/></v:shape><o:OLEObject xmlns:o="urn:schemas-microsoft-com:office:office" ProgID="Excel.Sheet.12"/></w:object></w:r></w:p>` +
      `<w:p><m:oMathPara xmlns:m="${MATH}"><m:oMath><m:r><m:t>x=</m:t></m:r><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara></w:p>` +
      `<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>dikomentari</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>`,
    { 'word/comments.xml': `<w:comments ${W}><w:comment w:id="0"><w:p><w:r><w:t>catatan</w:t></w:r></w:p></w:comment></w:comments>`, 'word/media/e.emf': Buffer.alloc(40) },
    picRel('e1', 'media/e.emf') + '<Relationship Id="k1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>');
    const z = await JSZip.loadAsync(b);
    z.file('word/document.xml', (await z.file('word/document.xml').async('string')).replace('</w:document>', `<w:body>${para('tubuh kedua')}</w:body></w:document>`));
    return z.generateAsync({ type: 'nodebuffer' });
  }, (r) => {
    assert.deepEqual(r.skipped, { chart: 2, smartart: 1, object: 1, math: 1, comment: 1, body: 1 });
    assert.match(r.html, /<i>x=ab<\/i>/);
    assert.match(r.html, /dikomentari/);
    assert.doesNotMatch(r.html, /tidak tersedia/);
  }],
];

test('reading rules, case by case', async () => {
  const page = await openPage(browser, server.url);
  for (const [name, make, check] of CASES) {
    const r = await read(page, await make());
    assert.equal(r.error, undefined, name + ': ' + r.error);
    try { check(r); } catch (e) { e.message = name + ': ' + e.message + '\n' + r.html; throw e; }
  }
  assert.deepEqual(page.errors.map(String), []);
});

test('hostile packages end quickly, with a message and without the second reader', async () => {
  const page = await openPage(browser, server.url);
  // A DTD with nested entities; a part that inflates past the cap; broken XML (the second reader
  // runs); tables nested far deeper than kept; very many paragraphs.
  const bomb = new JSZip();
  bomb.file('word/document.xml', Buffer.alloc(60 * 1048576, 0x20));
  const cases = [
    ['dtd.docx', await docx(para('a')).then(async (b) => {
      const z = await JSZip.loadAsync(b);
      z.file('word/document.xml', `<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]><w:document ${W}><w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>`);
      return z.generateAsync({ type: 'nodebuffer' });
    }), /DTD/],
    ['bom.docx', await bomb.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }), /terlalu besar/],
  ];
  for (const [name, bytes, want] of cases) {
    const t0 = Date.now();
    await openThrough(page, name, bytes);
    await page.waitForFunction(() => /tidak bisa dibuka/.test(document.getElementById('toast').textContent));
    assert.ok(Date.now() - t0 < loadBound(3000), name + ' took ' + (Date.now() - t0) + ' ms');
    const r = await read(page, bytes);
    assert.match(r.error, want, name);
  }
  // Broken XML: the own reader throws and the second reader gives the text.
  // (a prefix bound nowhere: the browser's parser refuses the part, the second reader does not)
  const broken = await docx('<w:p><w:r><w:t>masih terbaca</w:t></w:r></w:p><x:lain/>');
  assert.match((await read(page, broken)).error || '', /rusak/);
  await openThrough(page, 'rusak.docx', broken);
  await page.waitForFunction(() => /Dibuka: rusak\.docx/.test(document.getElementById('toast').textContent));
  // 80 tables nested in one another (240 levels, within the nesting budget; deeper is refused with
  // its reason): a few are kept as tables, the rest flattened; no overflow.
  let nest = para('inti');
  for (let k = 0; k < 80; k++) nest = `<w:tbl><w:tr><w:tc>${nest}</w:tc></w:tr></w:tbl>` + (k % 50 ? '' : '');
  const deep = await read(page, await docx(nest));
  assert.equal(deep.error, undefined);
  assert.match(deep.html, /inti/);
  assert.ok((deep.html.match(/<table/g) || []).length <= 8);
  // More paragraphs than the reader writes: it stops and says so.
  const many = await read(page, await docx('<w:p><w:r><w:t>x</w:t></w:r></w:p>'.repeat(70000)));
  assert.equal(many.cut, true);
  assert.deepEqual(page.errors.map(String), []);
});

test('a list exported to start at 5 reopens at 5 through the file opener', async () => {
  const page = await openPage(browser, server.url);
  await page.evaluate(() => { openItem('doc', null); return true; });
  const bytes = await page.evaluate(async () => {
    docLoadHTML('<p>awal</p><ol start="5"><li>lima</li><li>enam</li></ol><table><tbody><tr><td colspan="2">gabung</td></tr><tr><td>a</td><td>b</td></tr></tbody></table>');
    const u8 = new Uint8Array(await (await buildDocx()).arrayBuffer());
    let s = '';
    for (const c of u8) s += String.fromCharCode(c);
    return btoa(s);
  });
  await openThrough(page, 'ulang.docx', Buffer.from(bytes, 'base64'));
  await page.waitForFunction(() => /Dibuka: ulang\.docx/.test(document.getElementById('toast').textContent));
  const html = await page.evaluate(() => document.getElementById('page').innerHTML);
  assert.match(html, /<ol start="5"[^>]*><li[^>]*>lima<\/li><li[^>]*>enam<\/li><\/ol>/);
  assert.match(html, /<td colspan="2"[^>]*>(<p[^>]*>)?gabung</);
  assert.deepEqual(page.errors.map(String), []);
});

test('a document made by LibreOffice Writer opens with its text, list start, merges and page', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, async () => {
  const src = join(dir, 'laporan.fodt');
  writeFileSync(src, LAPORAN);
  const file = soffice(dir, src, 'docx:MS Word 2007 XML', 'docx');
  const loText = readFileSync(soffice(dir, file, 'txt:Text (encoded):UTF8', 'txt'), 'utf8').replace(/^\uFEFF/, '');
  const page = await openPage(browser, server.url);
  await openThrough(page, 'laporan.docx', readFileSync(file));
  await page.waitForFunction(() => /Dibuka: laporan\.docx/.test(document.getElementById('toast').textContent));
  const got = await page.evaluate(() => ({
    text: document.getElementById('page').innerText,
    html: document.getElementById('page').innerHTML,
    ps: S.doc.ps,
  }));
  sameText(loText, got.text);
  assert.match(got.html, /<h1[^>]*>Ringkasan<\/h1>/);
  assert.match(got.html, /<ol start="5"/);
  assert.match(got.html, /colspan="2"[^>]*>(<p[^>]*>)?gabung/);
  assert.match(got.html, /rowspan="2"[^>]*>(<p[^>]*>)?tegak/);
  assert.match(got.html, /color:\s*(#c00000|rgb\(192, 0, 0\))/);
  assert.equal(got.ps.sz, 'F4');
  assert.equal(got.ps.or, 'l');
  assert.equal(got.ps.hdr, 'Laporan Tahunan');
  assert.equal(got.ps.pn, 'fr');
  assert.deepEqual([got.ps.ml, got.ps.mr], [25, 25]);
  assert.deepEqual(page.errors.map(String), []);
});

test('a LibreOffice document with a cover text box, a shape, notes, outline headings and a grouped picture opens as LibreOffice reads it', { skip: SOFFICE ? false : 'LibreOffice (soffice) is not installed' }, async () => {
  const src = join(dir, 'sampul.fodt');
  writeFileSync(src, SAMPUL);
  const file = soffice(dir, src, 'docx:MS Word 2007 XML', 'docx');
  // The file holds what the reader is to read: drawings in alternate content, text boxes, notes.
  const xml = await (await JSZip.loadAsync(readFileSync(file))).file('word/document.xml').async('string');
  for (const part of ['mc:AlternateContent', 'wps:txbx', 'wpg:wgp', 'w:footnoteReference', 'w:endnoteReference']) assert.ok(xml.includes(part), part);
  const lo = loReading(dir, file);
  const page = await openPage(browser, server.url);
  await openThrough(page, 'sampul.docx', readFileSync(file));
  await page.waitForFunction(() => /Dibuka: .*sampul\.docx/.test(document.getElementById('toast').textContent));
  sameWords(lo.words, await docPageWords(page));
  const got = await coverParts(page);
  assert.equal(got.headings, lo.headings, 'headings');
  assert.equal(got.pictures, lo.pictures, 'pictures');
  assert.deepEqual(got.marks, ['1', '2']);
  assert.deepEqual(got.notes, ['Catatan kaki satu.', 'Catatan akhir dua.']);
  assert.deepEqual(page.errors.map(String), []);
});

test('the opening message names what the document holds that the editor does not show, in each language', async () => {
  const page = await openPage(browser, server.url);
  const b = await docx(`<w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="952500"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"/></a:graphic></wp:inline></w:drawing></w:r></w:p>` +
    `<w:p><w:r><w:t>isi</w:t></w:r><w:r><w:commentReference w:id="0"/></w:r></w:p>`,
  { 'word/comments.xml': `<w:comments ${W}><w:comment w:id="0"><w:p/></w:comment><w:comment w:id="1"><w:p/></w:comment></w:comments>` },
  '<Relationship Id="k1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>');
  await openThrough(page, 'laporan grafik.docx', b);
  await page.waitForFunction(() => /Dibuka: /.test(document.getElementById('toast').textContent));
  assert.equal(await page.evaluate(() => document.getElementById('toast').textContent),
    '1 grafik tidak ditampilkan · 2 komentar tidak ditampilkan · Dibuka: laporan grafik.docx');
  for (const [lang, want] of [['en', '1 chart(s) not shown · 2 comment(s) not shown · Opened: laporan grafik.docx'],
    ['ms', '1 carta tidak dipaparkan · 2 ulasan tidak dipaparkan · Dibuka: laporan grafik.docx']]) {
    const t = await page.evaluate((l) => { setLang(l); return document.getElementById('toast').textContent; }, lang);
    assert.equal(t, want, lang);
  }
  assert.deepEqual(page.errors.map(String), []);
});

test('mutated packages each end within 3 s, as a document or a clear error', async () => {
  const page = await openPage(browser, server.url);
  const base = await docx(li('satu', 3) + li('dua', 3) + inlinePic('p1') +
    `<w:tbl><w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr>${para('a')}</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr>${para('')}</w:tc></w:tr></w:tbl>` +
    sect('<w:pgSz w:w="12240" w:h="15840"/><w:headerReference w:type="default" r:id="h1"/>'),
  { 'word/numbering.xml': numbering, 'word/media/a.png': PNG, 'word/header1.xml': `<w:hdr ${W}><w:p><w:r><w:t>Kepala</w:t></w:r></w:p></w:hdr>` },
  picRel('p1', 'media/a.png') + '<Relationship Id="h1" Type="x/header" Target="header1.xml"/>');
  // Stored (not deflated) parts, so flipped bytes land in the XML itself as well as in the headers.
  const plain = await (await JSZip.loadAsync(base)).generateAsync({ type: 'nodebuffer', compression: 'STORE' });
  let seed = 7;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  let docs = 0;
  for (let k = 0; k < 60; k++) {
    const m = Buffer.from(k % 2 ? plain : base);
    for (let j = 0; j < 1 + rnd(12); j++) m[rnd(m.length)] = rnd(256);
    const cut = k % 7 === 0 ? m.subarray(0, rnd(m.length)) : m;
    const t0 = Date.now();
    const r = await read(page, cut);
    const ms = Date.now() - t0;
    assert.ok(ms < loadBound(3000), `mutant ${k} took ${ms} ms`);
    if (r.error === undefined) docs++;
    else assert.ok(r.error.length > 0);
  }
  assert.ok(docs > 0, 'some mutants still read as documents');
  assert.deepEqual(page.errors.map(String), []);
});
