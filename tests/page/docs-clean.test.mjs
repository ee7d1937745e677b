// cleanHTML: hostile and ordinary markup, and proof that opened web pages neither run script nor fetch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, pageOrigin, useBrowser } from './harness.mjs';
import { CASES } from './docs-clean-cases.mjs';

let server, browser, page;
useBrowser(async (srv, b) => {
  server = srv;
  browser = b;
  page = await openPage(browser, server.url);
});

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
  // The page's own reader worker starts from a blob: address of the page's origin.
  const origin = pageOrigin(p);
  const own = (u) => u.startsWith(origin + '/') || u.startsWith('data:') || u.startsWith('blob:' + origin + '/');
  p.on('request', (req) => { if (!own(req.url())) foreign.push(req.url()); });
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
