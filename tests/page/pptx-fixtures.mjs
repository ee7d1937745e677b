// Presentation fixtures for the .pptx tests: small flat ODF presentations written here and turned
// into .pptx by LibreOffice Impress headless (own profile, own output folder), hand-made zips, and
// the page-side helpers that open bytes through the page's own opener.
import { execFileSync } from 'node:child_process';
import { writeFileSync, readFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync, deflateSync, crc32 } from 'node:zlib';
import { loProfile } from '../fixtures/office-profile.mjs';

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" ' +
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ' +
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:xlink="http://www.w3.org/1999/xlink" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" ' +
  'xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" ' +
  'xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0"';

// A 4 × 2 pixel red PNG.
export const PNG_B64 = 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAEElEQVR4nGP4z8AARwzIHABvqgf5gNwAKAAAAABJRU5ErkJggg==';

// A truecolour PNG of w × h pixels from its rows (each a filter byte and then r, g, b per pixel).
export function pngFromRows(w, h, raw, level) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, level === undefined ? {} : { level })),
    chunk('IEND', Buffer.alloc(0))]);
}

// A PNG of w × h pixels whose colours come from px(x, y) -> [r, g, b]; answers base64.
export function pngOf(w, h, px) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) raw.set(px(x, y), y * (w * 3 + 1) + 1 + x * 3);
  return pngFromRows(w, h, raw).toString('base64');
}

// 200 × 100 pixels: the left quarter red, the rest blue.
export const PNG_HALVES = pngOf(200, 100, (x) => (x < 50 ? [255, 0, 0] : [0, 0, 255]));

// A flat presentation: page size in cm and the slides' inner XML with their page style names.
export function fodp({ w, h, slides, styles = '' }) {
  const pages = slides.map((s, i) => `<draw:page draw:name="p${i + 1}" draw:master-page-name="Standard" draw:style-name="${s.style || 'dp0'}">${s.body}` +
    (s.notes ? `<presentation:notes><draw:page-thumbnail svg:x="2cm" svg:y="2cm" svg:width="17cm" svg:height="10cm" draw:page-number="${i + 1}" presentation:class="page"/><draw:frame presentation:class="notes" presentation:style-name="pr1" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="8cm"><draw:text-box><text:p>${s.notes}</text:p></draw:text-box></draw:frame></presentation:notes>` : '') +
    '</draw:page>').join('');
  return `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:styles>
<draw:marker draw:name="Arrow" svg:viewBox="0 0 20 30" svg:d="M10 0l-10 30h20z"/>
<draw:stroke-dash draw:name="Dash1" draw:style="rect" draw:dots1="1" draw:dots1-length="0.3cm" draw:distance="0.2cm"/>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="${w}cm" fo:page-height="${h}cm" style:print-orientation="landscape"/></style:page-layout>
<style:style style:name="Mdp1" style:family="drawing-page"><style:drawing-page-properties draw:fill="none"/></style:style>
<style:style style:name="pr1" style:family="presentation"><style:graphic-properties draw:fill="none" draw:stroke="none"/></style:style>
<style:style style:name="dp0" style:family="drawing-page"><style:drawing-page-properties presentation:visibility="visible"/></style:style>
<style:style style:name="dpFade" style:family="drawing-page"><style:drawing-page-properties draw:fill="solid" draw:fill-color="#ffffcc" smil:type="fade" smil:subtype="crossfade" presentation:transition-speed="medium"/></style:style>
<style:style style:name="dpHidden" style:family="drawing-page"><style:drawing-page-properties presentation:visibility="hidden"/></style:style>
<style:style style:name="grRed" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#ff0000" draw:stroke="none"/></style:style>
<style:style style:name="grBlue" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#0000ff" draw:stroke="solid" svg:stroke-color="#00ff00" svg:stroke-width="0.1cm"/></style:style>
<style:style style:name="grLine" style:family="graphic"><style:graphic-properties draw:stroke="dash" draw:stroke-dash="Dash1" svg:stroke-color="#333399" svg:stroke-width="0.05cm" draw:marker-end="Arrow" draw:marker-end-width="0.3cm" draw:fill="none"/></style:style>
${styles}
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PM1" draw:style-name="Mdp1"/></office:master-styles>
<office:body><office:presentation>${pages}</office:presentation></office:body></office:document>
`;
}

const frame = (cls, x, y, w, h, text) => `<draw:frame presentation:class="${cls}" svg:x="${x}cm" svg:y="${y}cm" svg:width="${w}cm" svg:height="${h}cm"><draw:text-box>${text}</draw:text-box></draw:frame>`;
const rect = (st, x, y, w, h, text = '') => `<draw:rect draw:style-name="${st}" svg:x="${x}cm" svg:y="${y}cm" svg:width="${w}cm" svg:height="${h}cm">${text}</draw:rect>`;

// The decks the reader tests open: 16:9 with most kinds of content, and 4:3.
export const DECKS = {
  wide: fodp({ w: 28, h: 15.75, slides: [
    { style: 'dpFade', notes: 'Catatan satu', body: frame('title', 2, 1, 24, 3, '<text:p>Judul Satu</text:p>') +
      `<draw:custom-shape draw:style-name="grRed" svg:x="2cm" svg:y="5cm" svg:width="6cm" svg:height="3cm"><text:p>Elips merah</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="ellipse"/></draw:custom-shape>` +
      '<draw:g>' + rect('grBlue', 10, 5, 2, 2) + rect('grBlue', 14, 7, 2, 2) + '</draw:g>' +
      '<draw:line draw:style-name="grLine" svg:x1="2cm" svg:y1="12cm" svg:x2="10cm" svg:y2="14cm"/>' +
      '<draw:frame svg:x="17cm" svg:y="5cm" svg:width="9cm" svg:height="4cm"><table:table><table:table-column/><table:table-column/>' +
      '<table:table-row><table:table-cell><text:p>Kepala</text:p></table:table-cell><table:table-cell><text:p>a &amp;lt; b</text:p></table:table-cell></table:table-row>' +
      '<table:table-row><table:table-cell><text:p>x &lt; y</text:p></table:table-cell><table:table-cell><text:p>dua</text:p></table:table-cell></table:table-row>' +
      '</table:table></draw:frame>' },
    { style: 'dpHidden', body: frame('title', 2, 1, 24, 3, '<text:p>Tersembunyi</text:p>') },
    { body: frame('title', 2, 1, 24, 3, '<text:p>Gambar</text:p>') +
      `<draw:frame svg:x="4cm" svg:y="5cm" svg:width="8cm" svg:height="4cm"><draw:image><office:binary-data>${PNG_B64}</office:binary-data></draw:image></draw:frame>` },
  ] }),
  // Two cropped pictures (LibreOffice measures the crop on the picture at 96 pixels an inch): the
  // red quarter cut off at the left, and a centred cut of a quarter of the width from a frame of
  // the shape that is left (what cover sizing draws).
  crop: fodp({ w: 28, h: 15.75, styles: '<style:style style:name="grCutL" style:family="graphic"><style:graphic-properties fo:clip="rect(0cm, 0cm, 0cm, 1.3229cm)"/></style:style>' +
    '<style:style style:name="grCutC" style:family="graphic"><style:graphic-properties fo:clip="rect(0cm, 0.6615cm, 0cm, 0.6615cm)"/></style:style>',
  slides: [{ body: `<draw:frame draw:style-name="grCutL" svg:x="2cm" svg:y="2cm" svg:width="9cm" svg:height="6cm"><draw:image><office:binary-data>${PNG_HALVES}</office:binary-data></draw:image></draw:frame>` +
    `<draw:frame draw:style-name="grCutC" svg:x="14cm" svg:y="2cm" svg:width="9cm" svg:height="6cm"><draw:image><office:binary-data>${PNG_HALVES}</office:binary-data></draw:image></draw:frame>` }] }),
  four: fodp({ w: 28, h: 21, slides: [
    { body: rect('grRed', 0, 0, 28, 21, '<text:p>Penuh</text:p>') },
  ] }),
};

// Converts the named fodp texts to .pptx in one LibreOffice run; answers {name: bytes}.
export function impressFixtures(dir, decks) {
  const src = join(dir, 'src');
  const out = join(dir, 'out');
  mkdirSync(src, { recursive: true });
  mkdirSync(out, { recursive: true });
  const files = Object.entries(decks).map(([n, x]) => { const f = join(src, n + '.fodp'); writeFileSync(f, x); return f; });
  execFileSync('soffice', [loProfile(join(dir, 'profile')), '--headless', '--norestore',
    '--convert-to', 'pptx:Impress MS PowerPoint 2007 XML', '--outdir', out, ...files], { stdio: 'pipe', timeout: 900000 });
  return Object.fromEntries(Object.keys(decks).map((n) => [n, readFileSync(join(out, n + '.pptx'))]));
}

// A zip written by hand: entries {name, data (Buffer), size (declared; defaults to the real one)}.
export function handZip(entries) {
  const locals = [], centrals = [];
  let off = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const comp = deflateRawSync(e.data);
    const size = e.size ?? e.data.length;
    const crc = crc32(e.data);
    const lh = Buffer.alloc(30);
    lh.writeUInt32LE(0x04034b50, 0); lh.writeUInt16LE(20, 4); lh.writeUInt16LE(8, 8);
    lh.writeUInt32LE(crc, 14); lh.writeUInt32LE(comp.length, 18); lh.writeUInt32LE(size, 22); lh.writeUInt16LE(name.length, 26);
    const ch = Buffer.alloc(46);
    ch.writeUInt32LE(0x02014b50, 0); ch.writeUInt16LE(20, 4); ch.writeUInt16LE(20, 6); ch.writeUInt16LE(8, 10);
    ch.writeUInt32LE(crc, 16); ch.writeUInt32LE(comp.length, 20); ch.writeUInt32LE(size, 24); ch.writeUInt16LE(name.length, 28);
    ch.writeUInt32LE(off, 42);
    locals.push(lh, name, comp);
    centrals.push(ch, name);
    off += 30 + name.length + comp.length;
  }
  const cd = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cd.length, 12); end.writeUInt32LE(off, 16);
  return Buffer.concat([...locals, cd, end]);
}

// In the page: opens bytes as a file through the page's opener; answers the deck and the toast.
export async function openBytes(page, name, bytes) {
  return page.evaluate(async ([name, b64]) => {
    const bin = atob(b64);
    const u8 = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
    const before = S.deck;
    const t0 = performance.now();
    const r = await openFileObj(new File([u8], name));
    const ms = performance.now() - t0;
    const t = document.querySelector('#toast');
    return { r, ms, opened: S.deck !== before, deck: JSON.parse(JSON.stringify(S.deck)), toast: t ? t.textContent : '' };
  }, [name, Buffer.from(bytes).toString('base64')]);
}
