// A long document in the stored work state: the start shows at once (its markup is not read whole
// before the home view shows), a state write before it is opened keeps it exactly as stored, and
// opening it from the recent list cleans it a slice at a time on its way into the page, so nothing
// from the stored markup reaches the live page uncleaned, before or after it is opened. An edit made
// to it is there at the next start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';
import { storedMarkup, stateOf, caretAtEndOf } from './state-start-cases.mjs';

const env = useBrowser();

// Runs before the page's own scripts: every parse of markup is measured (the longest text parsed
// before the page reported itself ready), and every node that reaches the live document is looked
// at for active content.
const SPY = `(() => {
  window.__parsedAtStart = 0;
  const parse = DOMParser.prototype.parseFromString;
  DOMParser.prototype.parseFromString = function (text, type) {
    if (!window.__DOVIRA_READY) window.__parsedAtStart = Math.max(window.__parsedAtStart, String(text).length);
    return parse.call(this, text, type);
  };
  window.__live = [];
  const look = (el) => {
    if (el.nodeType !== 1) return;
    const all = [el, ...el.querySelectorAll('*')];
    for (const x of all) {
      if ((x.localName === 'script' || x.localName === 'iframe') && /pwned/.test(x.outerHTML)) window.__live.push(x.localName);
      for (const a of Array.from(x.attributes)) if (/^on|href|src|style/i.test(a.name) && /pwned/.test(a.value)) window.__live.push(x.localName + ' ' + a.name);
    }
  };
  new MutationObserver((recs) => {
    for (const r of recs) {
      if (r.type === 'attributes') look(r.target);
      else for (const n of r.addedNodes) look(n);
    }
  }).observe(document, { childList: true, subtree: true, attributes: true });
})();`;

for (const [label, paras] of [['a long stored document (3,000 paragraphs)', 3000], ['a short stored document', 40]]) {
  test(`${label}: the start reads no more of it than its head, a state write keeps it as stored, it opens cleaned and whole, and an edit stays`, async () => {
    const html = storedMarkup(paras);
    const init = pageSetup({ storage: { 'dovira-v1': stateOf(html) }, items: false }).init + '\n' + SPY;
    const page = await openPage(env.browser, env.server.url, { init });
    try {
      const long = html.length > 100000;
      const start = await page.evaluate(() => ({ parsed: window.__parsedAtStart, home: onHome(),
        titles: [...document.querySelectorAll('#home .ritem .rtx b')].map((x) => x.textContent.trim()) }));
      assert.equal(start.home, true);
      assert.deepEqual(start.titles, ['Panjang', 'Lain']);
      if (long) assert.ok(start.parsed < 70000, `markup parsed in one go before the page showed: ${start.parsed} of ${html.length} characters`);

      // A change to other work is written before the document is opened: the document stays as stored.
      const kept = await page.evaluate(async () => {
        RECENT.push({ id: 'baru1', app: 'doc', title: 'Baru', at: Date.now(), data: sanitizeApp('doc', { title: 'Baru', html: '<p>baru</p>' }) });
        TOUCH.add('baru1');
        await persist();
        const st = JSON.parse(localStorage.getItem('dovira-v1'));
        return { html: st.recent.find((x) => x.id === 'panjang1').data.html, ids: st.recent.map((x) => x.id).sort() };
      });
      assert.deepEqual(kept.ids, ['baru1', 'lain1', 'panjang1']);
      if (long) assert.ok(kept.html === html, 'the stored document is written back byte for byte');
      else assert.equal(kept.html, await page.evaluate((h) => cleanHTML(h), html));

      // Opened from the recent list: the start shows at once, keys are taken, and it comes back whole.
      // What the page held when its content first changed is noted in the page: on a loaded machine
      // the whole rest could go in before the test's next look.
      await page.evaluate(() => {
        const pg = document.getElementById('page');
        window.__shown = [];
        new MutationObserver(() => window.__shown.push([docLoading(), pg.childElementCount])).observe(pg, { childList: true });
        return true;
      });
      await page.click('#home .ritem[data-id="panjang1"]');
      await page.waitForFunction(() => window.__shown.some(([, n]) => n > 1));
      const first = await page.evaluate(() => window.__shown.find(([, n]) => n > 1));
      assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'page', 'keys go to the document at once');
      if (long) assert.ok(first[0] && first[1] < 3000, `the rest goes in after the start: ${first}`);
      await page.waitForFunction(() => !docLoading(), null, { timeout: 120000 });
      const got = await page.evaluate((h) => {
        const pg = document.getElementById('page');
        syncDoc();
        return { page: pg.innerHTML, want: cleanHTML(h), stored: S.doc.html, paras: pg.querySelectorAll('p').length, unsaved: UNSAVED.doc };
      }, html);
      assert.equal(got.page, got.want, 'the page holds the stored document, cleaned');
      assert.equal(got.stored, got.page);
      assert.equal(got.paras, paras + 3);
      assert.equal(got.unsaved, false);

      // Typed at once, undone, typed again: the edit is written and is there at the next start.
      await page.evaluate(caretAtEndOf, `Paragraf ${paras - 1} `);
      await page.keyboard.type(' salah');
      await page.waitForFunction(() => UNSAVED.doc === true);
      await page.keyboard.press('Control+z');
      await page.waitForFunction(() => !document.getElementById('page').textContent.includes('salah'));
      await page.keyboard.type(' akhir');
      await page.evaluate(async () => { await persist(); while (saving) await saving; });
      const written = await page.evaluate(() => JSON.parse(localStorage.getItem('dovira-v1')).recent.find((x) => x.id === 'panjang1').data.html);
      assert.match(written, new RegExp(`Paragraf ${paras - 1} berisi teks biasa yang cukup panjang untuk diuji\\. akhir</p>`));
      assert.ok(!/pwned/.test(written), 'nothing active is written');

      assert.deepEqual(await page.evaluate(() => [window.__live, window.__pwned]), [[], undefined], 'nothing active reached the page');
      await page.reload();
      await page.waitForFunction(() => window.__DOVIRA_READY === true);
      await page.click('#home .ritem[data-id="panjang1"]');
      await page.waitForFunction(() => !docLoading(), null, { timeout: 120000 });
      const again = await page.evaluate(() => document.getElementById('page').innerHTML);
      assert.equal(again, written, 'the edit is there at the next start');

      assert.deepEqual(await page.evaluate(() => [window.__live, window.__pwned]), [[], undefined], 'nothing active reached the page');
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  });
}

// Runs before the page's own scripts: the longest text the page's main thread gave JSON.parse
// before it reported itself ready.
const JSON_SPY = `(() => {
  window.__jsonAtStart = 0;
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    if (!window.__DOVIRA_READY) window.__jsonAtStart = Math.max(window.__jsonAtStart, typeof text === 'string' ? text.length : 0);
    return parse.call(this, text, reviver);
  };
})();`;

test('the shell\'s stored work state is read off the page\'s main thread: a long document in it comes back whole, and a damaged text is still refused with its reason', async () => {
  const html = storedMarkup(3000);
  const cases = [
    { text: stateOf(html), titles: ['Panjang', 'Lain'] },
    { text: stateOf(html).slice(0, -3), dialog: 'Data tersimpan tidak bisa dibuka' },
  ];
  for (const c of cases) {
    const page = await openPage(env.browser, env.server.url, { init: pageSetup({ shell: { state: c.text }, items: false }).init + '\n' + SPY + '\n' + JSON_SPY });
    try {
      const start = await page.evaluate(() => ({ parsed: window.__jsonAtStart, home: onHome(), blocked: persistBlocked,
        asked: __SHELL_DOUBLE__.callsOf('state_load').map((x) => x.args),
        titles: [...document.querySelectorAll('#home .ritem .rtx b')].map((x) => x.textContent.trim()) }));
      assert.deepEqual(start.asked, [{ raw: true }]);
      assert.ok(start.parsed < 70000, `the stored text was parsed on the page: ${start.parsed} of ${c.text.length} characters`);
      if (c.dialog) {
        await page.waitForSelector('.dlg');
        assert.equal(await page.evaluate(() => document.querySelector('.dlg h3').textContent), c.dialog);
        assert.equal(start.blocked, true);
        continue;
      }
      assert.deepEqual(start.titles, c.titles);
      await page.click('#home .ritem[data-id="panjang1"]');
      await page.waitForFunction(() => !docLoading(), null, { timeout: 120000 });
      const got = await page.evaluate((h) => ({ page: document.getElementById('page').innerHTML, want: cleanHTML(h) }), html);
      assert.equal(got.page, got.want, 'the page holds the stored document, cleaned');
      assert.deepEqual(await page.evaluate(() => [window.__live, window.__pwned]), [[], undefined]);
      assert.deepEqual(page.errors.map(String), []);
    } finally {
      await page.context().close();
    }
  }
});

// Runs in the page: every auto-save write and every whole quoting of a long text is noted with
// whether a stored document was still coming back at that moment.
function spyWrites() {
  window.__writes = [];
  const save = Store.save;
  Store.save = function (parts) {
    window.__writes.push({ restoring: docRestoring(), text: parts.join('') });
    return save.call(this, parts);
  };
  const quote = window.saveQuoteSome;
  window.saveQuoteSome = function (s, t0) {
    if (docRestoring()) window.__writes.push({ restoring: true, quoting: s.length });
    return quote.call(this, s, t0);
  };
}

test('a long document coming back from the recent list or its tab is not written or quoted whole meanwhile; the auto-save after it holds it whole', async () => {
  const html = storedMarkup(20000);
  const page = await openPage(env.browser, env.server.url, { init: pageSetup({ storage: { 'dovira-v1': stateOf(html) }, items: false }).init });
  try {
    await page.evaluate(spyWrites);
    const written = async () => {
      await page.waitForFunction(() => !docLoading(), null, { timeout: 120000 });
      // The auto-save that showing the document asked for lands once it is whole.
      await page.waitForFunction(() => window.__writes.some((w) => w.text), null, { timeout: 120000 });
      return page.evaluate(() => {
        const w = window.__writes;
        window.__writes = [];
        const st = JSON.parse(w.filter((x) => x.text).pop().text);
        return { during: w.filter((x) => x.restoring).length, stored: st.recent.find((x) => x.id === 'panjang1').data.html,
          page: document.getElementById('page').innerHTML };
      });
    };
    await page.click('#home .ritem[data-id="panjang1"]');
    assert.equal(await page.evaluate(() => docRestoring()), true, 'the rest of the document goes in after the start');
    const fromList = await written();
    assert.equal(fromList.during, 0, 'nothing written or quoted whole while the document came back');
    assert.equal(fromList.stored, fromList.page, 'the write holds the whole document');

    // Another document's tab, then back to this one's.
    await page.click('#ftabs .fadd');
    await page.waitForFunction(() => !docLoading() && document.getElementById('page').childElementCount === 1);
    await page.evaluate(() => { window.__writes = []; });
    await page.click('#ftabs .ft[data-id="panjang1"]');
    assert.equal(await page.evaluate(() => docRestoring()), true, 'the rest of the document goes in after the start');
    const fromTab = await written();
    assert.equal(fromTab.during, 0, 'nothing written or quoted whole while the document came back');
    assert.equal(fromTab.stored, fromTab.page, 'the write holds the whole document');
    assert.equal(fromTab.page, fromList.page);
    assert.deepEqual(page.errors.map(String), []);
  } finally {
    await page.context().close();
  }
});
