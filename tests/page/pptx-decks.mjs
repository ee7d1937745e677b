// Presentations written here, without any other program: an ordinary deck of any number of slides
// (title, bulleted body, a picture of its own, a table, a filled shape, a line, notes), for the
// figures of a large deck and for tests that need a deck that takes a while to read; and decks
// built to make the reader do far more work than their size suggests.
import JSZip from 'jszip';
import { pngFromRows } from './pptx-fixtures.mjs';

const P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
  + 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
  + 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"';
const XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const CT = 'application/vnd.openxmlformats-officedocument.presentationml';

// A PNG of w × h pixels of noise from a seed (noise hardly compresses: about 3 bytes a pixel).
export function noisePng(w, h, seed) {
  let s = seed >>> 0 || 1;
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w * 3; x++) {
      s ^= s << 13;
      s ^= s >>> 17;
      s ^= s << 5;
      s >>>= 0;
      raw[y * (w * 3 + 1) + 1 + x] = s >>> 24;
    }
  }
  return pngFromRows(w, h, raw, 1);
}

const xfrm = (x, y, w, h) => `<a:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${w}" cy="${h}"/></a:xfrm>`;
const run = (t, attrs = '') => `<a:r><a:rPr lang="id-ID"${attrs}/><a:t>${t}</a:t></a:r>`;

function slideXml(i, withPic, shapes, crop) {
  const cell = (t) => `<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>${run(t, ' sz="1400"')}</a:p></a:txBody><a:tcPr/></a:tc>`;
  const rows = Array.from({ length: 5 }, (_, r) => `<a:tr h="370840">${Array.from({ length: 4 }, (_, c) => cell(r ? `${r * 10 + c} &amp; ${c}` : `Kolom ${c + 1}`)).join('')}</a:tr>`).join('');
  let id = 2;
  const nv = (name, kind, ph = '') => `<p:nv${kind}Pr><p:cNvPr id="${id++}" name="${name}"/><p:cNv${kind}Pr/><p:nvPr>${ph}</p:nvPr></p:nv${kind}Pr>`;
  let body = `<p:sp>${nv('Judul', 'Sp', '<p:ph type="title"/>')}<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p>${run(`Slide ${i + 1}: ringkasan kuartal`)}</a:p></p:txBody></p:sp>`
    + `<p:sp>${nv('Isi', 'Sp', '<p:ph idx="1"/>')}<p:spPr>${xfrm(457200, 1600200, 5000000, 3800000)}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>`
    + ['Pendapatan naik', 'Biaya turun', 'Pelanggan baru'].map((t, k) => `<a:p>${run(t + ' ', ' sz="2400"')}${run(String(k + 1), ' sz="2400" b="1"')}</a:p>`).join('')
    + '</p:txBody></p:sp>'
    + `<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="${id++}" name="Tabel"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>`
    + `<p:xfrm><a:off x="6000000" y="4200000"/><a:ext cx="5600000" cy="1850000"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">`
    + `<a:tbl><a:tblPr firstRow="1" bandRow="1"/><a:tblGrid>${'<a:gridCol w="1400000"/>'.repeat(4)}</a:tblGrid>${rows}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>`
    + `<p:sp>${nv('Kotak', 'Sp')}<p:spPr>${xfrm(457200, 5600000, 2400000, 800000)}<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill></p:spPr>`
    + `<p:txBody><a:bodyPr anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/>${run('Target', ' sz="2000"')}</a:p></p:txBody></p:sp>`
    + `<p:cxnSp>${nv('Garis', 'CxnSp')}<p:spPr>${xfrm(457200, 6500000, 11000000, 0)}<a:prstGeom prst="line"><a:avLst/></a:prstGeom><a:ln w="19050"><a:solidFill><a:srgbClr val="888888"/></a:solidFill></a:ln></p:spPr></p:cxnSp>`;
  if (withPic) {
    body += `<p:pic><p:nvPicPr><p:cNvPr id="${id++}" name="Gambar"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rIdPic"/>${crop ? `<a:srcRect ${crop}/>` : ''}<a:stretch><a:fillRect/></a:stretch></p:blipFill>`
      + `<p:spPr>${xfrm(6000000, 1500000, 5000000, 2500000)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`;
  }
  body += shapes || '';
  return `${XML}<p:sld ${P}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>${body}</p:spTree></p:cSld>`
    + '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>' + (i % 2 ? '<p:transition><p:fade/></p:transition>' : '') + '</p:sld>';
}

const notesXml = (i) => `${XML}<p:notes ${P}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>`
  + `<p:sp><p:nvSpPr><p:cNvPr id="2" name="Catatan"/><p:cNvSpPr/><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>`
  + `<a:p>${run(`Catatan slide ${i + 1}: poin utama dan waktu.`)}</a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>`;

const THEME = `${XML}<a:theme ${P} name="Kantor"><a:themeElements><a:clrScheme name="Kantor">`
  + '<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>'
  + '<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1>'
  + '<a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>'
  + '<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink>'
  + '<a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme><a:fontScheme name="Kantor"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
  + '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Kantor"><a:fillStyleLst/><a:lnStyleLst/><a:effectStyleLst/><a:bgFillStyleLst/></a:fmtScheme></a:themeElements></a:theme>';

const MASTER = `${XML}<p:sldMaster ${P}><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val="bg1"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>`
  + `<p:sp><p:nvSpPr><p:cNvPr id="2" name="Judul"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr>${xfrm(838200, 365125, 10515600, 1325563)}</p:spPr><p:txBody><a:bodyPr anchor="ctr"/><a:lstStyle/><a:p/></p:txBody></p:sp>`
  + `<p:sp><p:nvSpPr><p:cNvPr id="3" name="Isi"/><p:cNvSpPr/><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr>${xfrm(838200, 1825625, 10515600, 4351338)}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>`
  + '</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
  + '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>'
  + '<p:bodyStyle><a:lvl1pPr><a:defRPr sz="2800"/></a:lvl1pPr></p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>';

const LAYOUT = `${XML}<p:sldLayout ${P} type="obj"><p:cSld name="Judul dan isi"><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>`
  + '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Judul"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>'
  + '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>';

// A deck of `slides` slides; `pic(i)` gives slide i's picture (PNG bytes) or null, `crop(i)` the
// attributes of its crop (srcRect) or null; `shapes(i)` more shape XML for slide i; `ids` the
// number of slides the presentation lists (each further one names slide 1 again). Answers the
// .pptx bytes.
export async function makeDeck({ slides = 3, pic = null, crop = null, shapes = null, ids = null } = {}) {
  const zip = new JSZip();
  const n = slides;
  const list = ids || n;
  let types = `${XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>`
    + '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
    + `<Override PartName="/ppt/presentation.xml" ContentType="${CT}.presentation.main+xml"/>`
    + `<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="${CT}.slideMaster+xml"/>`
    + `<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="${CT}.slideLayout+xml"/>`
    + '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>';
  let presRels = `${XML}<Relationships ${RELS}><Relationship Id="rIdM" Type="${REL}/slideMaster" Target="slideMasters/slideMaster1.xml"/>`
    + `<Relationship Id="rIdT" Type="${REL}/theme" Target="theme/theme1.xml"/>`;
  let sldIds = '';
  for (let i = 0; i < list; i++) {
    sldIds += `<p:sldId id="${256 + i}" r:id="rId${i + 1}"/>`;
    presRels += `<Relationship Id="rId${i + 1}" Type="${REL}/slide" Target="slides/slide${i < n ? i + 1 : 1}.xml"/>`;
  }
  for (let i = 0; i < n; i++) {
    const png = pic ? pic(i) : null;
    types += `<Override PartName="/ppt/slides/slide${i + 1}.xml" ContentType="${CT}.slide+xml"/>`
      + `<Override PartName="/ppt/notesSlides/notesSlide${i + 1}.xml" ContentType="${CT}.notesSlide+xml"/>`;
    zip.file(`ppt/slides/slide${i + 1}.xml`, slideXml(i, !!png, shapes ? shapes(i) : '', crop ? crop(i) : null));
    zip.file(`ppt/slides/_rels/slide${i + 1}.xml.rels`, `${XML}<Relationships ${RELS}><Relationship Id="rIdL" Type="${REL}/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>`
      + `<Relationship Id="rIdN" Type="${REL}/notesSlide" Target="../notesSlides/notesSlide${i + 1}.xml"/>`
      + (png ? `<Relationship Id="rIdPic" Type="${REL}/image" Target="../media/image${i + 1}.png"/>` : '') + '</Relationships>');
    zip.file(`ppt/notesSlides/notesSlide${i + 1}.xml`, notesXml(i));
    if (png) zip.file(`ppt/media/image${i + 1}.png`, png, { compression: 'STORE' });
  }
  zip.file('[Content_Types].xml', types + '</Types>');
  zip.file('_rels/.rels', `${XML}<Relationships ${RELS}><Relationship Id="rId1" Type="${REL}/officeDocument" Target="ppt/presentation.xml"/></Relationships>`);
  zip.file('ppt/presentation.xml', `${XML}<p:presentation ${P}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rIdM"/></p:sldMasterIdLst>`
    + `<p:sldIdLst>${sldIds}</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>`);
  zip.file('ppt/_rels/presentation.xml.rels', presRels + '</Relationships>');
  zip.file('ppt/theme/theme1.xml', THEME);
  zip.file('ppt/slideMasters/slideMaster1.xml', MASTER);
  zip.file('ppt/slideMasters/_rels/slideMaster1.xml.rels', `${XML}<Relationships ${RELS}><Relationship Id="rId1" Type="${REL}/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>`
    + `<Relationship Id="rId2" Type="${REL}/theme" Target="../theme/theme1.xml"/></Relationships>`);
  zip.file('ppt/slideLayouts/slideLayout1.xml', LAYOUT);
  zip.file('ppt/slideLayouts/_rels/slideLayout1.xml.rels', `${XML}<Relationships ${RELS}><Relationship Id="rId1" Type="${REL}/slideMaster" Target="../slideMasters/slideMaster1.xml"/></Relationships>`);
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}

// The large ordinary deck: 48 slides, each with its own picture of about 540 KB (26 MB in all).
export const bigDeck = () => makeDeck({ slides: 48, pic: (i) => noisePng(424, 424, i + 1) });

// `n` filled rectangles with a word each, for a slide crowded past reason.
export const manyShapes = (n) => {
  const one = '<p:sp><p:nvSpPr><p:cNvPr id="9" name="k"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="100" y="100"/><a:ext cx="90000" cy="90000"/></a:xfrm>'
    + '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>k</a:t></a:r></a:p></p:txBody></p:sp>';
  return one.repeat(n);
};
