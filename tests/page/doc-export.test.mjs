// The Word, web page and text writers in Chromium, read back by independent programs: every XML
// part through xmllint, the package through LibreOffice Writer (to web page and PDF) and
// python-docx.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import JSZip from 'jszip';
import { openPage, useBrowser } from './harness.mjs';
import { openDoc } from './docs-scenarios.mjs';
import { loProfile } from '../fixtures/office-profile.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });
let dir;
before(() => { dir = mkdtempSync(join(tmpdir(), 'dovira-export-')); });
after(() => { if (dir && !process.env.DOVIRA_KEEP) rmSync(dir, { recursive: true, force: true }); });

// In the page: a PNG or JPEG of w × h pixels as a data URL.
function pictureOf({ w, h, type }) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const g = c.getContext('2d');
  g.fillStyle = '#c33';
  g.fillRect(0, 0, w, h);
  return c.toDataURL(type || 'image/png');
}

// Converts a file with LibreOffice Writer headless (own profile and output folder); returns the
// path of the result.
function soffice(file, to) {
  const out = join(dir, 'lo-' + to.split(':')[0]);
  mkdirSync(out, { recursive: true });
  execFileSync('soffice', [loProfile(join(dir, 'profile')), '--headless', '--norestore',
    '--convert-to', to, '--outdir', out, file], { stdio: 'pipe', timeout: 900000 });
  return join(out, file.split('/').pop().replace(/\.docx$/, '.' + to.split(':')[0]));
}

async function exportDoc(page, html, ps) {
  await page.evaluate(openDoc, html);
  const b64 = await page.evaluate(async (ps) => {
    S.doc.ps = ps;
    applyDocPage();
    const blob = await buildDocx();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { type: blob.type, data: btoa(s) };
  }, ps);
  return { type: b64.type, bytes: Buffer.from(b64.data, 'base64') };
}

test('a rich document reads back the same in LibreOffice, xmllint and python-docx', async () => {
  const page = await openPage(browser, server.url);
  try {
    const png = await page.evaluate(pictureOf, { w: 120, h: 60 });
    const jpg = await page.evaluate(pictureOf, { w: 1200, h: 300, type: 'image/jpeg' });
    const deco = await page.evaluate(pictureOf, { w: 20, h: 10 });
    const html = '<h1>Laporan Tahunan</h1><h2>Bab Satu</h2>' +
      '<p style="font-family:\'A&amp;B &quot;C&quot; &lt;D&gt;\'">Huruf aneh &amp; tanda &lt;kurung&gt;\u0001\u000c</p>' +
      '<p><a href="https://contoh.id/?a=1&amp;b=2">tautan aman</a> <a href="file:///etc/passwd">berkas</a> <a href="#bab">dalam</a></p>' +
      '<ol start="5" style="list-style-type: lower-roman"><li>butir lima</li><li>butir enam</li></ol>' +
      '<ol><li>nomor satu</li><li>nomor dua</li></ol>' +
      '<table><tbody><tr><th>Kepala A</th><th>Kepala B</th><th>Kepala C</th></tr>' +
      '<tr><td rowspan="2">Tinggi</td><td colspan="2" style="background-color:#ffcc00">Lebar</td></tr>' +
      '<tr><td>b3</td><td>c3</td></tr></tbody></table>' +
      `<p><img src="${png}" style="width:120px"> <img src="${jpg}" style="width:1200px"></p>` +
      '<p style="line-height:24px">Baris tinggi piksel</p><p style="text-indent:30px">Inden piksel</p>' +
      '<p style="line-height:2;text-indent:1.27cm">Spasi dua</p><p style="text-indent:-18pt">Gantung</p>' +
      '<div class="pb" contenteditable="false"></div><p>Halaman kedua</p>' +
      '<div class="pb" contenteditable="false"></div><p>Halaman ketiga</p>';
    const ps = { hdr: 'Kop Dokumen', ftr: 'Kaki Dokumen', ha: 'left', pn: 'fr', pnf: 'hn', pn1: 0,
      deco: [{ src: deco, x: 10, y: 5, w: 40, h: 20 }, { src: deco, x: 150, y: 5, w: 40, h: 20 }] };
    const out = await exportDoc(page, html, ps);
    assert.equal(out.type, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
    const file = join(dir, 'laporan.docx');
    writeFileSync(file, out.bytes);

    // Every XML part is well formed.
    const zip = await JSZip.loadAsync(out.bytes);
    const names = Object.keys(zip.files).filter((n) => /\.(xml|rels)$/.test(n));
    const parts = {};
    for (const n of names) {
      parts[n] = await zip.file(n).async('string');
      const p = join(dir, 'parts', n);
      mkdirSync(dirname(p), { recursive: true });
      writeFileSync(p, parts[n]);
    }
    execFileSync('xmllint', ['--noout', ...names.map((n) => join(dir, 'parts', n))], { stdio: 'pipe' });
    assert.deepEqual(names.filter((n) => /header|footer/.test(n) && !n.includes('_rels')).sort(),
      ['word/footer1.xml', 'word/footer2.xml', 'word/header1.xml', 'word/header2.xml']);

    // Drawing ids are unique across the body and both header parts.
    const ids = Object.values(parts).flatMap((x) => [...x.matchAll(/<wp:docPr id="(\d+)"/g)].map((m) => m[1]));
    assert.equal(ids.length, 2 + 2 * 2);
    assert.equal(new Set(ids).size, ids.length, 'drawing ids ' + ids);

    const doc = parts['word/document.xml'];
    assert.match(doc, /w:ascii="A&amp;B &quot;C&quot; &lt;D&gt;"/);
    assert.doesNotMatch(doc, /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/);
    assert.match(doc, /<w:spacing w:line="360" w:lineRule="atLeast"\/>/);
    assert.match(doc, /<w:ind w:firstLine="450"\/>/);
    assert.match(doc, /<w:spacing w:line="400" w:lineRule="auto"\/><w:ind w:firstLine="720"\/>/);
    assert.match(doc, /<w:ind w:hanging="360"\/>/);
    assert.match(doc, /<wp:extent cx="5753100" cy="14[34]\d{4}"\/>/, 'a 1200 px picture is written 604 px wide: ' + doc.match(/<wp:extent[^>]*>/g));
    const rels = parts['word/_rels/document.xml.rels'];
    assert.match(rels, /Target="https:\/\/contoh\.id\/\?a=1&amp;b=2" TargetMode="External"/);
    assert.doesNotMatch(rels, /file:|#bab/);
    assert.match(parts['word/numbering.xml'], /<w:num w:numId="3"><w:abstractNumId w:val="4"\/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"\/>/);

    // LibreOffice: headings, list numbers, merged cells, pictures and links in its web page.
    const web = readFileSync(soffice(file, 'html'), 'utf8').replace(/\s+/g, ' ');
    assert.match(web, /<h1[^>]*>[\s\S]*?Laporan Tahunan/);
    assert.match(web, /<h2[^>]*>[\s\S]*?Bab Satu/);
    assert.match(web, /<td[^>]*rowspan="2"[^>]*>[\s\S]*?Tinggi/);
    assert.match(web, /<td[^>]*colspan="2"[^>]*>[\s\S]*?Lebar/);
    assert.equal((web.match(/<img /g) || []).length, 4, 'two pictures and the two decorations of the header');
    assert.match(web, /href="https:\/\/contoh\.id\/\?a=1&amp;b=2"/);
    assert.doesNotMatch(web, /href="file:/);

    // LibreOffice: pages, list numbers, header, footer and page numbers in its PDF.
    const pdf = soffice(file, 'pdf');
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    assert.match(info, /Pages:\s+3\b/);
    const pageText = (n) => execFileSync('pdftotext', ['-layout', '-f', String(n), '-l', String(n), pdf, '-'], { encoding: 'utf8' });
    const p1 = pageText(1), p2 = pageText(2), p3 = pageText(3);
    assert.match(p1, /Kop Dokumen/);
    assert.match(p1, /Kaki Dokumen/);
    assert.doesNotMatch(p1, /Halaman \d/, 'no number on the first page');
    assert.match(p1, /v\.\s+butir lima/);
    assert.match(p1, /vi\.\s+butir enam/);
    assert.match(p1, /1\.\s+nomor satu/);
    assert.match(p1, /Huruf aneh & tanda <kurung>/);
    assert.match(p2, /Halaman kedua/);
    assert.match(p2, /Kop Dokumen/);
    assert.match(p2, /Halaman 2 dari 3/);
    assert.match(p3, /Halaman 3 dari 3/);

    // python-docx loads the package and sees the same structure.
    const py = execFileSync('/usr/bin/python3', ['-c', `
import docx, json, sys
d = docx.Document(sys.argv[1])
s = d.sections[0]
t = d.tables[0]
print(json.dumps({
  "headings": [p.text for p in d.paragraphs if p.style.name.lower().startswith("heading")],
  "cells": [[c.text for c in r.cells] for r in t.rows],
  "header": s.header.paragraphs[0].text, "first_header": s.first_page_header.paragraphs[0].text,
  "first_footer": s.first_page_footer.paragraphs[0].text, "title_page": s.different_first_page_header_footer,
  "pictures": len(d.inline_shapes)}))`, file], { encoding: 'utf8' });
    assert.deepEqual(JSON.parse(py), {
      headings: ['Laporan Tahunan', 'Bab Satu'],
      cells: [['Kepala A', 'Kepala B', 'Kepala C'], ['Tinggi', 'Lebar', 'Lebar'], ['Tinggi', 'b3', 'c3']],
      header: 'Kop Dokumen', first_header: 'Kop Dokumen', first_footer: 'Kaki Dokumen', title_page: true, pictures: 2,
    });
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});

test('header and footer parts follow the page-number settings', async () => {
  const page = await openPage(browser, server.url);
  try {
    const parts = async (ps) => {
      await page.evaluate(openDoc, '<p>isi</p>');
      return page.evaluate(async (ps) => {
        S.doc.ps = ps;
        const zip = await JSZip.loadAsync(await buildDocx());
        const o = {};
        for (const n of Object.keys(zip.files)) if (/^word\/(header|footer)\d\.xml$/.test(n)) o[n.slice(5, -4)] = (await zip.file(n).async('string')).replace(/^[\s\S]*?<w:(hdr|ftr)[^>]*>|<\/w:(hdr|ftr)>$/g, '');
        o.sect = /<w:sectPr>[\s\S]*<\/w:sectPr>/.exec(await zip.file('word/document.xml').async('string'))[0].replace(/<w:pgSz[\s\S]*?\/>|<w:pgMar[\s\S]*?\/>/g, '');
        return o;
      }, ps);
    };
    const PAGE = '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>';
    const NUMPAGES = PAGE.replace(' PAGE ', ' NUMPAGES ');
    const text = (t) => `<w:r><w:rPr><w:color w:val="666666"/><w:sz w:val="20"/></w:rPr><w:t xml:space="preserve">${t}</w:t></w:r>`;
    const plain = (t) => `<w:r><w:t xml:space="preserve">${t}</w:t></w:r>`;
    const para = (jc, body) => `<w:p><w:pPr><w:jc w:val="${jc}"/></w:pPr>${body}</w:p>`;
    assert.deepEqual(await parts({ hdr: 'Atas', pn: 'fr', pnf: 'hn', pn1: 0 }), {
      header1: para('center', text('Atas')),
      footer1: para('right', plain('Halaman ') + PAGE + plain(' dari ') + NUMPAGES),
      header2: para('center', text('Atas')),
      footer2: '<w:p/>',
      sect: '<w:sectPr><w:headerReference w:type="default" r:id="rId101"/><w:footerReference w:type="default" r:id="rId102"/>' +
        '<w:headerReference w:type="first" r:id="rId103"/><w:footerReference w:type="first" r:id="rId104"/><w:titlePg/></w:sectPr>',
    });
    // With the number at the top, the first page keeps both texts but no number.
    const hr = await parts({ hdr: 'Atas', ftr: 'Bawah', ha: 'left', pn: 'hr', pnf: 'h', pn1: 0 });
    assert.equal(hr.header1, para('right', text('Atas') + '<w:r><w:tab/></w:r>' + plain('Halaman ') + PAGE));
    assert.equal(hr.header2, para('left', text('Atas')));
    assert.equal(hr.footer1, para('left', text('Bawah')));
    assert.equal(hr.footer2, para('left', text('Bawah')));
    const both = await parts({ ftr: 'Bawah', pn: 'fc', pn1: 1 });
    assert.deepEqual(both, {
      footer1: para('center', text('Bawah')) + para('center', PAGE),
      sect: '<w:sectPr><w:footerReference w:type="default" r:id="rId101"/></w:sectPr>',
    });
    assert.deepEqual(await parts({}), { sect: '<w:sectPr></w:sectPr>' });
  } finally {
    await page.context().close();
  }
});

test('web page and plain text', async () => {
  const page = await openPage(browser, server.url);
  try {
    await page.evaluate(openDoc, '<h1>Judul</h1><p>satu <b>dua</b></p><table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>');
    const r = await page.evaluate(() => { S.doc.title = 'Rapat <&> "uji"'; return { html: docHTMLFile(), text: docPlainText() }; });
    assert.match(r.html, /^<!DOCTYPE html>\n<html lang="id">/);
    assert.match(r.html, /<meta charset="utf-8">/);
    assert.match(r.html, /<title>Rapat &lt;&amp;&gt; &quot;uji&quot;<\/title>/);
    assert.match(r.html, /<body>\n<h1>Judul<\/h1><p>satu <b>dua<\/b><\/p><table>/);
    assert.match(r.text, /^Judul\n+satu dua\n+a\tb/);
    const empty = await page.evaluate(() => { S.doc.title = ''; return docHTMLFile(); });
    assert.match(empty, /<title>Dokumen<\/title>/);
  } finally {
    await page.context().close();
  }
});

test('LibreOffice keeps every level of a list indented in the editor and a picture centred with the picture bar', async () => {
  const page = await openPage(browser, server.url);
  try {
    const png = await page.evaluate(pictureOf, { w: 80, h: 40 });
    await page.evaluate(openDoc, `<p><img src="${png}" style="width: 80px;">Teks sesudah</p>` +
      '<ol><li>satu</li><li>dua</li><li>tiga</li><li>empat</li></ol><p>akhir</p>');
    await page.click('#page img');
    await page.click('#imgbar [data-a="center"]');
    for (const t of ['dua', 'tiga']) {
      await page.evaluate((text) => {
        const li = Array.from(document.querySelectorAll('#page li')).find((x) => x.firstChild.data === text);
        const r = document.createRange();
        r.setStart(li.firstChild, text.length);
        document.getElementById('page').focus();
        getSelection().removeAllRanges();
        getSelection().addRange(r);
        return true;
      }, t);
      await page.click('#tb-doc [data-c=indent]');
    }
    const b64 = await page.evaluate(async () => {
      const bytes = new Uint8Array(await (await buildDocx()).arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    });
    const file = join(dir, 'bertingkat.docx');
    writeFileSync(file, Buffer.from(b64, 'base64'));
    const web = readFileSync(soffice(file, 'html'), 'utf8').replace(/\s+/g, ' ');
    assert.match(web, /<p [^>]*align="center"[^>]*>\s*<img /, 'the picture is a centred paragraph of its own');
    assert.match(web, /Teks sesudah/);
    // "dua" and "tiga" are items of a lettered list inside the numbered one; "satu" and "empat" are not.
    const inner = /<ol type="a">(.*?)<\/ol>/.exec(web);
    assert.ok(inner, 'a lettered sub-list');
    assert.match(inner[1], /dua.*tiga/);
    assert.doesNotMatch(inner[1], /satu|empat/);
    assert.match(web, /satu.*<ol type="a">.*<\/ol>.*empat/);
  } finally {
    await page.context().close();
  }
});
