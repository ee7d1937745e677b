// cleanHTML: hostile and ordinary markup, and proof that opened web pages neither run script nor fetch.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';

let server, browser, page;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  page = await openPage(browser, server.url);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

// [input, expected output]
const CASES = [
  // ordinary content survives as it is
  ['<h2>Judul</h2><p>a <b>b</b> <i>c</i> <u>d</u></p>', '<h2>Judul</h2><p>a <b>b</b> <i>c</i> <u>d</u></p>'],
  ['<ul><li>x</li></ul><ol start="3" type="a"><li>y</li></ol>', '<ul><li>x</li></ul><ol start="3" type="a"><li>y</li></ol>'],
  ['<table class="nob"><tbody><tr><th>h</th><td colspan="2" rowspan="1">x</td></tr></tbody></table>',
    '<table class="nob"><tbody><tr><th>h</th><td colspan="2" rowspan="1">x</td></tr></tbody></table>'],
  ['<div class="pb" contenteditable="false"></div>', '<div class="pb" contenteditable="false"></div>'],
  ['<div contenteditable="true">x</div>', '<div>x</div>'],
  ['<p style="color: red; font-size: 14pt;">t</p>', '<p style="color: red; font-size: 14pt;">t</p>'],
  ['<font color="red" face="Arial" size="3">f</font>', '<font color="red" face="Arial" size="3">f</font>'],
  ['<p>a &lt;script&gt; b</p>', '<p>a &lt;script&gt; b</p>'],
  [`<img src="${PNG}" alt="gambar" style="width: 50%;">`, `<img src="${PNG}" alt="gambar" style="width: 50%;">`],
  ['<h1 id="bab-k3j9x0a">x</h1><a href="#bab-k3j9x0a">x</a>', '<h1 id="bab-k3j9x0a">x</h1><a href="#bab-k3j9x0a">x</a>'],
  ['<p id="_Toc123">x</p>', '<p id="_Toc123">x</p>'],
  ['<section><article>teks</article></section>', 'teks'],
  ['<a href="https://contoh.id/a?b=1&amp;c=2">w</a>', '<a href="https://contoh.id/a?b=1&amp;c=2">w</a>'],
  ['<a href="mailto:a@b.id">m</a><a href="tel:+62211">t</a>', '<a href="mailto:a@b.id">m</a><a href="tel:+62211">t</a>'],
  // script and active content
  ['<script>alert(1)</script><p>ok</p>', '<p>ok</p>'],
  ['<p onclick="alert(1)" ONMOUSEOVER="x()">t</p>', '<p>t</p>'],
  ['<img src="x" onerror="alert(1)">', ''],
  ['<iframe src="https://evil.example/"></iframe><object data="x"></object><embed src="x">', ''],
  ['<svg><script>alert(1)</script><image href="https://evil.example/a.png"/></svg>t', 't'],
  ['<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>', ''],
  ['<template><img src=x onerror=alert(1)></template>', ''],
  ['<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>',
    '<p title="&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;"></p>'],
  ['<form action="https://evil.example/"><input name="a">isi</form>', ''],
  ['<base href="https://evil.example/"><meta http-equiv="refresh" content="0;url=https://evil.example"><link rel="stylesheet" href="https://evil.example/s.css">', ''],
  ['<style>@import url(https://evil.example/s.css); p{color:red}</style><p>x</p>', '<p>x</p>'],
  ['<p><button onclick="x()">b</button><textarea>t</textarea><select><option>o</option></select></p>', '<p></p>'],
  ['<video src="https://evil.example/v.mp4"></video><audio src="x"></audio><picture><source srcset="x"></picture>', ''],
  // links: only http, https, mailto, tel and in-page
  ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="  JaVaScRiPt:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="jav&#x09;ascript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="java&#10;script:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="&#106;avascript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="\u0001javascript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="vbscript:msgbox(1)">x</a>', '<a>x</a>'],
  ['<a href="data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;">x</a>', '<a>x</a>'],
  ['<a href="file:///etc/passwd">x</a><a href="/relatif">y</a><a href="//evil.example/x">z</a>', '<a>x</a><a>y</a><a>z</a>'],
  ['<a href="https://contoh.id" target="_blank" rel="opener" ping="https://evil.example/">x</a>', '<a href="https://contoh.id/">x</a>'],
  ['<a xlink:href="javascript:alert(1)" action="javascript:x">x</a>', '<a>x</a>'],
  // pictures only as base64 PNG, JPEG or GIF
  ['<img src="https://evil.example/a.png">', ''],
  ['<img src="data:image/svg+xml;base64,PHN2Zz4=">', ''],
  ['<img src="data:image/webp;base64,AAAA">', ''],
  ['<img src="data:image/png,rawnotbase64">', ''],
  [`<img src="${PNG}" srcset="https://evil.example/a.png 2x">`, `<img src="${PNG}">`],
  // styles: no remote url(), no overlays, no custom properties
  ['<p style="background: url(https://evil.example/x.png); color: red;">t</p>', '<p style="color: red;">t</p>'],
  ['<p style="background-image: url(\'//evil.example/x.png\')">t</p>', '<p>t</p>'],
  ['<p style="background-image: u\\72l(https://evil.example/x.png)">t</p>', '<p>t</p>'],
  [`<p style="background-image: url(${PNG})">t</p>`, `<p style="background-image: url(&quot;${PNG}&quot;);">t</p>`],
  ['<p style="background-image: url(data:image/svg+xml;base64,PHN2Zz4=)">t</p>', '<p>t</p>'],
  ['<p style="background: image-set(url(https://evil.example/a.png) 1x)">t</p>', '<p>t</p>'],
  ['<p style="list-style-image: url(https://evil.example/b.png)">t</p>', '<p>t</p>'],
  ['<p style="cursor: url(https://evil.example/c.cur), auto">t</p>', '<p>t</p>'],
  ['<p style="position: fixed; top: 0; left: 0">t</p>', '<p style="top: 0px; left: 0px;">t</p>'],
  ['<p style="--dbi: url(https://evil.example/x.png)">t</p>', '<p>t</p>'],
  // classes and ids that could borrow the interface's look or stand in for its globals
  ['<div class="ov dlg pb toast">x</div>', '<div class="pb">x</div>'],
  ['<p id="CUR">a</p><p id="__SHELL__">b</p><p id="page">c</p>', '<p>a</p><p>b</p><p>c</p>'],
  ['<p name="S">x</p>', '<p>x</p>'],
];

test('cleanHTML keeps ordinary content and drops every hostile part', async () => {
  const got = await page.evaluate((cases) => cases.map(([i]) => cleanHTML(i)), CASES);
  CASES.forEach(([input, want], k) => assert.equal(got[k], want, input));
});

test('cleanHTML is stable: cleaning its own output changes nothing', async () => {
  const again = await page.evaluate((cases) => cases.map(([i]) => { const a = cleanHTML(i); return cleanHTML(a) === a; }), CASES);
  assert.ok(again.every(Boolean));
});

test('cleanHTML handles very deep nesting without overflowing', async () => {
  const r = await page.evaluate(() => {
    const deep = '<div>'.repeat(20000) + 'inti' + '</div>'.repeat(20000);
    const out = cleanHTML(deep);
    return { text: out.replace(/<[^>]+>/g, ''), divs: (out.match(/<div>/g) || []).length };
  });
  assert.equal(r.text, 'inti');
  assert.ok(r.divs <= 200);
});

test('an opened web page runs no script and makes no request to another host', async () => {
  const p = await openPage(browser, server.url);
  const foreign = [];
  p.on('request', (req) => { if (!req.url().startsWith(server.url) && !req.url().startsWith('data:')) foreign.push(req.url()); });
  const hostile = CASES.map(([i]) => i).join('\n') +
    '<img src="http://evil.example/track.gif"><p style="background:url(http://evil.example/bg.png)">x</p>' +
    '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2"><svg onload="window.__pwned = 3"></svg>';
  await p.evaluate(async (html) => {
    const file = new File([html], 'serang.html', { type: 'text/html' });
    await openDocFile(file);
  }, hostile);
  await p.waitForTimeout(500);
  const r = await p.evaluate(() => ({ pwned: window.__pwned, html: document.getElementById('page').innerHTML }));
  assert.equal(r.pwned, undefined);
  assert.doesNotMatch(r.html, /<script|onerror|onload|evil\.example|javascript:/i);
  assert.deepEqual(foreign, []);
  assert.deepEqual(p.errors, []);
  await p.context().close();
});
