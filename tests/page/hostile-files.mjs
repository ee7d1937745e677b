// Hostile files, built at run time: each small on disk, each built to make a reader do far more work
// than its size suggests. Each row: the file and the answer the page must give (a refusal with its
// reason, or an open cut with a message naming what was cut). `scale` 1 gives the sizes the tests
// use; the bench builds them at full size.
import JSZip from 'jszip';
import { makeDeck, manyShapes } from './pptx-decks.mjs';

const XL_CT = '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
  + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
  + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
  + '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
  + '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
  + '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
  + '<Override PartName="/xl/comments1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/></Types>';
const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const NSR = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

const repeat = (s, n) => s.repeat(n);

// A workbook of one sheet from its parts' bodies (sheetData, shared strings, cell formats).
export async function xlsx({ rows = '<row r="1"><c r="A1" t="s"><v>0</v></c></row>', strings = '<si><t>a</t></si>', xfs = '<xf/>',
  comments = null, sheetTail = '' } = {}) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', XL_CT);
  zip.file('_rels/.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`);
  zip.file('xl/workbook.xml', `<?xml version="1.0" encoding="UTF-8"?><workbook ${NS} ${NSR}><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>`);
  zip.file('xl/_rels/workbook.xml.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">`
    + `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/>`
    + `<Relationship Id="rId2" Type="${REL}/sharedStrings" Target="sharedStrings.xml"/>`
    + `<Relationship Id="rId3" Type="${REL}/styles" Target="styles.xml"/></Relationships>`);
  zip.file('xl/worksheets/sheet1.xml', `<?xml version="1.0" encoding="UTF-8"?><worksheet ${NS} ${NSR}><sheetData>${rows}</sheetData>${sheetTail}</worksheet>`);
  zip.file('xl/sharedStrings.xml', `<?xml version="1.0" encoding="UTF-8"?><sst ${NS}>${strings}</sst>`);
  zip.file('xl/styles.xml', `<?xml version="1.0" encoding="UTF-8"?><styleSheet ${NS}><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>`
    + '<fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders>'
    + `<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs>${xfs}</cellXfs></styleSheet>`);
  if (comments) {
    zip.file('xl/worksheets/_rels/sheet1.xml.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/comments" Target="../comments1.xml"/></Relationships>`);
    zip.file('xl/comments1.xml', `<?xml version="1.0" encoding="UTF-8"?><comments ${NS}><authors><author>x</author></authors><commentList>${comments}</commentList></comments>`);
  }
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE', compressionOptions: { level: 9 } });
}

export async function docx(body) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/></Relationships>`);
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`);
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE', compressionOptions: { level: 9 } });
}

export async function ods(table) {
  const zip = new JSZip();
  zip.file('mimetype', 'application/vnd.oasis.opendocument.spreadsheet', { compression: 'STORE' });
  zip.file('META-INF/manifest.xml', '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>');
  zip.file('content.xml', '<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet>'
    + table + '</office:spreadsheet></office:body></office:document-content>');
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE', compressionOptions: { level: 9 } });
}

// The rows: {name, make(scale) -> bytes, answer: a regular expression the opening message matches,
// check: optional page function answering true when what opened is right}.
export const HOSTILE = [
  {
    name: 'teks-bersama.xlsx',
    what: 'a workbook of 6 million shared strings',
    make: (k = 1) => xlsx({ strings: repeat('<si><t>a</t></si>', k > 1 ? 6000000 : 1100000) }),
    answer: /^Berkas tidak bisa dibuka: teks-bersama\.xlsx \(terlalu banyak teks bersama \(lebih dari 1\.000\.000\)\)$/,
  },
  {
    name: 'teks-panjang.xlsx',
    what: 'a workbook whose one shared string is huge',
    make: (k = 1) => xlsx({ strings: '<si><t>' + 'x'.repeat(k > 1 ? 300 * 1048576 : 4 * 1048576) + '</t></si>' }),
    answer: /^Dibuka \(dibatasi teks sel 32\.767 karakter\)$/,
    check: () => cur().cells[CK(0, 0)].v.length === 32767,
  },
  {
    name: 'gaya.xlsx',
    what: 'a workbook of 1 million cell formats',
    make: (k = 1) => xlsx({ xfs: repeat('<xf numFmtId="0"/>', k > 1 ? 1000000 : 70000) }),
    answer: /^Berkas tidak bisa dibuka: gaya\.xlsx \(terlalu banyak gaya sel \(lebih dari 65\.536\)\)$/,
  },
  {
    name: 'sel.xlsx',
    what: 'a workbook of 3 million cells in the copied rows',
    make: (k = 1) => {
      const cols = k > 1 ? 1000 : 1100;
      const rows = k > 1 ? 3000 : 1000;
      const row = (r) => `<row r="${r}">` + repeat('<c t="n"><v>1</v></c>', cols) + '</row>';
      return xlsx({ rows: Array.from({ length: rows }, (_, i) => row(i + 1)).join('') });
    },
    answer: /^Berkas tidak bisa dibuka: sel\.xlsx \(terlalu banyak sel dalam satu lembar \(lebih dari 1\.000\.000\)\)$/,
  },
  {
    name: 'paragraf.docx',
    what: 'a document of 600,000 paragraphs',
    make: () => docx(repeat('<w:p><w:r><w:t>a</w:t></w:r></w:p>', 600000)),
    answer: /^Dibuka sebagian \(dibatasi 60\.000 paragraf dan sel tabel\): paragraf\.docx$/,
    check: () => document.querySelectorAll('#page p').length === 60000,
  },
  {
    name: 'dalam.docx',
    what: 'a document nested 10,000 deep',
    make: () => docx(repeat('<w:tbl><w:tr><w:tc>', 10000) + '<w:p/>' + repeat('</w:tc></w:tr></w:tbl>', 10000)),
    answer: /^Berkas tidak bisa dibuka: dalam\.docx \(isinya bersarang terlalu dalam \(lebih dari 256 tingkat\)\)$/,
  },
  {
    name: 'dalam-sdt.docx',
    what: 'a document nested 10,000 deep through content controls',
    make: () => docx(repeat('<w:sdt><w:sdtContent>', 10000) + '<w:p/>' + repeat('</w:sdtContent></w:sdt>', 10000)),
    answer: /^Berkas tidak bisa dibuka: dalam-sdt\.docx \(isinya bersarang terlalu dalam \(lebih dari 256 tingkat\)\)$/,
  },
  {
    name: 'dalam.pptx',
    what: 'a slide nested 10,000 deep',
    make: async () => {
      const zip = new JSZip();
      zip.file('ppt/slides/slide1.xml', '<?xml version="1.0" encoding="UTF-8"?><p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>'
        + repeat('<p:grpSp>', 10000) + repeat('</p:grpSp>', 10000) + '</p:spTree></p:cSld></p:sld>');
      return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
    },
    answer: /^Berkas tidak bisa dibuka: dalam\.pptx \(isinya bersarang terlalu dalam \(lebih dari 256 tingkat\)\)$/,
  },
  {
    name: 'bentuk.pptx',
    what: 'a slide of 5,000 shapes (100,000 at full size)',
    make: (k = 1) => makeDeck({ slides: 1, shapes: () => manyShapes(k > 1 ? 100000 : 5000) }),
    answer: /^1 slide dibuka · 3005 objek tidak dibuka \(dibatasi 2000 objek per slide\)$/,
    check: () => S.deck.slides[0].els.length === 2000,
  },
  {
    name: 'teks.pptx',
    what: 'a text box of 2 million characters (40 million at full size)',
    make: (k = 1) => makeDeck({ slides: 1, shapes: () => '<p:sp><p:nvSpPr><p:cNvPr id="9" name="t"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/>'
      + `<a:ext cx="900000" cy="900000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>${'x'.repeat(k > 1 ? 40e6 : 2e6)}</a:t></a:r></a:p></p:txBody></p:sp>` }),
    answer: /^1 slide dibuka · 1 teks dibatasi 10000 karakter$/,
    check: () => S.deck.slides[0].els.some((e) => e.html && /^x+$/.test(e.html.replace(/<[^>]*>/g, '')) && e.html.replace(/<[^>]*>/g, '').length === 10000),
  },
  {
    name: 'atribut.html',
    what: 'a paragraph of 200,000 attributes, then 300,000 bold tags',
    make: () => Buffer.from('<p ' + Array.from({ length: 200000 }, (_, i) => `a${i}="1"`).join(' ') + '>x</p>' + repeat('<b>', 300000) + 'y'),
    answer: /^Berkas tidak bisa dibuka: atribut\.html \(satu unsur memuat terlalu banyak atribut \(lebih dari 1\.000\)\)$/,
  },
  {
    name: 'tebal.html',
    what: '300,000 bold tags',
    make: () => Buffer.from('<p>x</p>' + repeat('<b>', 300000) + 'y'),
    answer: /^Berkas tidak bisa dibuka: tebal\.html \(terlalu banyak tag HTML \(lebih dari 200\.000\)\)$/,
  },
  {
    name: 'kurung.md',
    what: 'one line of a million "["',
    make: () => Buffer.from(repeat('[', 1000000)),
    answer: /^1 baris sangat panjang dipecah menjadi beberapa paragraf · Dibuka: kurung\.md$/,
    check: () => document.getElementById('page').textContent.length === 1000000 && document.getElementById('page').querySelectorAll('p').length === 31,
  },
  {
    name: 'ulang.ods',
    what: 'repeat counts filling 5000 × 156',
    make: () => ods('<table:table table:name="A"><table:table-row table:number-rows-repeated="5000">'
      + '<table:table-cell table:number-columns-repeated="156" office:value-type="float" office:value="1"/></table:table-row></table:table>'),
    answer: /^Dibuka \(dibatasi 100\.000 sel berulang\)$/,
    check: () => Object.keys(cur().cells).length <= 100156,
  },
  {
    name: 'bidang.csv',
    what: 'one field of 5 MB',
    make: () => Buffer.from('a;"' + 'x'.repeat(5 * 1048576) + '"\n1;2\n'),
    answer: /^Dibuka \(dibatasi teks sel 32\.767 karakter\)$/,
    check: () => cur().cells[CK(0, 1)].v.length === 32767 && cur().cells[CK(1, 1)].v === '2',
  },
];

// The workbook with a comment on a cell named __proto__ (the spreadsheet library's prototype fault).
export const protoWorkbook = () => xlsx({ rows: '<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
  comments: '<comment ref="__proto__" authorId="0"><text><r><t>&lt;img src=x onerror=alert(1)&gt;</t></r></text></comment>' });
