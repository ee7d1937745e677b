// The UI kit of the built page: helpers, toast, dialog, menu, menu bar, icons and fonts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser, pauseClockAhead } from './harness.mjs';

let server, browser, page;

// The dialog's opening step (it runs after the dialog is drawn) has put the focus inside it.
const focusedIn = (pg) => pg.waitForFunction(() => { const d = [...document.querySelectorAll('.dlg')].pop(); return d && d.contains(document.activeElement); });
// Timers set before now have run (a menu listens for outside presses from its next turn on).
const nextTurn = (pg) => pg.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
useBrowser(async (srv, b) => {
  server = srv;
  browser = b;
  page = await openPage(browser, server.url);
});

test('small helpers follow their contracts', async () => {
  const r = await page.evaluate(() => ({
    escNull: esc(null), escUndef: esc(undefined),
    escLink: esc("<a href='x'>&\"</a>"),
    range31: range(3, 1), range13: range(1, 3), clamp: clamp(5, 0, 3), clampLow: clamp(-2, 0, 3),
    cloneNull: clone(null), cloneDeep: (() => { const o = { a: [1, { b: 2 }] }; const c = clone(o); return c !== o && c.a[1] !== o.a[1] && c.a[1].b === 2; })(),
    uids: Array.from({ length: 200 }, () => uid()),
    isField: [isField(document.createElement('input')), isField(document.createElement('textarea')),
      isField(document.createElement('select')), isField(document.querySelector('#page')), isField(document.body), isField(null)],
    one: $('#toast') === document.getElementById('toast'), all: $$('.app').length,
  }));
  assert.equal(r.escNull, '');
  assert.equal(r.escUndef, '');
  assert.equal(r.escLink, '&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;');
  assert.deepEqual(r.range31, []);
  assert.deepEqual(r.range13, [1, 2, 3]);
  assert.equal(r.clamp, 3);
  assert.equal(r.clampLow, 0);
  assert.equal(r.cloneNull, null);
  assert.equal(r.cloneDeep, true);
  for (const id of r.uids) assert.match(id, /^[0-9a-z]{1,7}$/);
  assert.ok(new Set(r.uids).size > 190);
  assert.deepEqual(r.isField, [true, true, true, true, false, false]);
  assert.equal(r.one, true);
  assert.equal(r.all, 3);
});

test('debounce calls once with the latest arguments', async () => {
  const calls = await page.evaluate(async () => {
    const seen = [];
    const f = debounce((x) => seen.push(x), 40);
    f(1); f(2); f(3);
    await new Promise((ok) => setTimeout(ok, 120));
    return seen;
  });
  assert.deepEqual(calls, [3]);
});

// Under a paused clock: the toast's timer moves only as the test moves it, also on a loaded machine.
test('toast shows outside text as text and restarts its timer', async () => {
  const tp = await openPage(browser, server.url, { before: (pg) => pg.clock.install() });
  await pauseClockAhead(tp);
  const on = () => tp.evaluate(() => $('#toast').classList.contains('on'));
  const evil = '<img src=x onerror="window.__pwned=1">';
  await tp.evaluate((t) => toast(t, 1500), evil);
  const r = await tp.evaluate(() => ({ text: $('#toast').textContent, imgs: $('#toast').querySelectorAll('img').length }));
  assert.equal(r.text, evil);
  assert.equal(r.imgs, 0);
  assert.equal(await on(), true);
  await tp.clock.runFor(1000);
  await tp.evaluate(() => toast('kedua', 1500));
  await tp.clock.runFor(1000);
  assert.equal(await on(), true, 'second toast restarted the timer');
  await tp.clock.runFor(600);
  assert.equal(await on(), false);
  assert.equal(await tp.evaluate(() => window.__pwned), undefined);
  await tp.context().close();
});

test('dialog results: ok, extra, cancel, data-r, Escape, overlay', async () => {
  const cases = [
    { act: 'click:[data-r=ok]', want: 'ok' },
    { act: 'click:[data-r=extra]', want: 'extra' },
    { act: 'click:[data-r=no]', want: null },
    { act: 'click:[data-r=pick]', want: 'pick' },
    { act: 'key:Escape', want: null },
    { act: 'key:Enter', want: 'ok' },
    { act: 'overlay', want: null },
  ];
  for (const c of cases) {
    await page.evaluate(() => {
      window.__dres = undefined;
      dialog({ title: 'T', body: '<input id="dx" value="v"><button data-r="pick">p</button>', extra: { label: 'E', danger: true } })
        .then((r) => { window.__dres = r ? { r: r.r, field: r.dlg.querySelector('#dx').value } : null; });
    });
    await page.waitForSelector('.ov .dlg');
    const [kind, arg] = c.act.split(':');
    if (kind === 'click') await page.click('.dlg ' + arg);
    else if (kind === 'key') { await focusedIn(page); await page.keyboard.press(arg); }
    else await page.mouse.click(5, 5);
    await page.waitForFunction(() => window.__dres !== undefined);
    const res = await page.evaluate(() => window.__dres);
    if (c.want === null) assert.equal(res, null, c.act);
    else assert.deepEqual(res, { r: c.want, field: 'v' }, c.act);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.ov').length), 0);
  }
});

test('dialog keys: no OK ignores Enter, text area Enter stays, escaped title and labels', async () => {
  await page.evaluate(() => {
    window.__dres = undefined;
    dialog({ title: '<b>x</b>', ok: null, cancel: '<i>c</i>', body: '<textarea id="ta"></textarea>' })
      .then((r) => { window.__dres = r; });
  });
  await page.waitForSelector('.dlg');
  const r = await page.evaluate(() => ({ h: $('.dlg h3').textContent, btn: $('.dlg [data-r=no]').textContent, ok: !!$('.dlg [data-r=ok]'), bold: !!$('.dlg h3 b') }));
  assert.deepEqual(r, { h: '<b>x</b>', btn: '<i>c</i>', ok: false, bold: false });
  await focusedIn(page);
  await page.keyboard.press('Enter');
  await nextTurn(page);
  assert.equal(await page.evaluate(() => window.__dres), undefined, 'Enter without OK does nothing');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__dres !== undefined);
  assert.equal(await page.evaluate(() => window.__dres), null);

  await page.evaluate(() => {
    window.__dres = undefined;
    dialog({ title: 'T', body: '<textarea id="ta"></textarea>' }).then((r) => { window.__dres = r ? r.dlg.querySelector('#ta').value : null; });
  });
  await page.waitForSelector('#ta');
  await focusedIn(page);
  await page.click('#ta');
  await page.keyboard.type('a');
  await page.keyboard.press('Enter');
  await page.keyboard.type('b');
  assert.equal(await page.evaluate(() => window.__dres), undefined, 'Enter in a text area does not accept');
  await page.click('.dlg [data-r=ok]');
  await page.waitForFunction(() => window.__dres !== undefined);
  assert.equal(await page.evaluate(() => window.__dres), 'a\nb');
});

test('dialog focus: first field focused, focus returns after the last stacked dialog', async () => {
  await page.evaluate(() => {
    const b = document.createElement('button'); b.id = 'opener'; b.textContent = 'o'; document.body.appendChild(b); b.focus();
    window.__d1 = dialog({ title: 'a', body: '<input id="f1" value="abc">' });
  });
  await page.waitForFunction(() => document.activeElement.id === 'f1');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart, document.activeElement.selectionEnd]), ['f1', 0, 3]);
  await page.evaluate(() => { window.__d2 = dialog({ title: 'b', body: '<input id="f2">' }); });
  await page.waitForFunction(() => document.activeElement.id === 'f2');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.ov').length), 1, 'Escape closes only the top dialog');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.ov'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
  await page.evaluate(() => document.getElementById('opener').remove());
});

test('dialog keeps Tab focus inside itself', async () => {
  await page.evaluate(() => { window.__dres = undefined; dialog({ title: 'T', body: '<input id="ta1"><input id="ta2">' }).then((r) => { window.__dres = r; }); });
  await focusedIn(page);
  const seen = [];
  for (let i = 0; i < 5; i++) {
    seen.push(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.r));
    await page.keyboard.press('Tab');
  }
  assert.deepEqual(seen, ['ta1', 'ta2', 'no', 'ok', 'ta1']);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.r), 'ok', 'Shift+Tab from the first field wraps to the last button');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__dres !== undefined);
});

test('menu: escaped labels, skipped items, check column, hint, disabled, choose closes then calls', async () => {
  const r = await page.evaluate(() => {
    window.__chosen = [];
    const a = document.createElement('button'); a.id = 'anc'; a.style.cssText = 'position:fixed;left:300px;top:100px;width:40px;height:20px'; document.body.appendChild(a);
    menu(a, [{ label: '<img src=x onerror=window.__pwned=2>', fn: () => window.__chosen.push(document.querySelectorAll('.menu').length) },
      false, null, undefined, '-', { label: 'dua', on: true, hint: 'Ctrl+2', ic: 'copy' }, { label: 'mati', dis: true, fn: () => window.__chosen.push('dis') }], { ck: true });
    const m = document.querySelector('.menu');
    return { items: m.querySelectorAll('.mi').length, seps: m.querySelectorAll('.sep').length, img: m.querySelectorAll('img').length,
      first: m.querySelector('.mi .ml').textContent, ck: [...m.querySelectorAll('.mck')].map((c) => c.textContent),
      hint: m.querySelectorAll('.mi')[1].querySelector('.mh').textContent, icon: !!m.querySelectorAll('.mi')[1].querySelector('svg.i'),
      dis: m.querySelectorAll('.mi')[2].disabled };
  });
  assert.deepEqual(r, { items: 3, seps: 1, img: 0, first: '<img src=x onerror=window.__pwned=2>', ck: ['', '✓', ''], hint: 'Ctrl+2', icon: true, dis: true });
  await page.click('.menu .mi:nth-of-type(3)', { force: true });
  await page.click('.menu .mi >> nth=0');
  assert.deepEqual(await page.evaluate(() => window.__chosen), [0], 'menu closed before fn ran; disabled item did nothing');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

test('menu placement: right edge, flip above, one at a time, outside press closes', async () => {
  const r = await page.evaluate(() => {
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    const items = Array.from({ length: 6 }, (_, i) => ({ label: 'item ' + i }));
    const m1 = menu(atPoint(vw - 2, 50), items, { left: true });
    const b1 = m1.getBoundingClientRect();
    const m2 = menu(atPoint(200, vh - 10), items);
    const b2 = m2.getBoundingClientRect();
    return { vw, vh, right: b1.right, b2bottom: b2.bottom, b2top: b2.top, count: document.querySelectorAll('.menu').length, m1gone: !m1.isConnected };
  });
  assert.equal(Math.round(r.right), r.vw - 8);
  assert.ok(r.b2bottom <= r.vh - 10 - 6 + 0.5, 'opened above its anchor');
  assert.equal(r.count, 1);
  assert.equal(r.m1gone, true);
  await nextTurn(page);
  await page.mouse.click(10, 400);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.menu').length), 0);
});

test('menu bar: opens with fresh items, toggles, moves on hover, keyboard reaches items', async () => {
  await page.evaluate(() => {
    window.__n = 0;
    const bar = document.createElement('div'); bar.id = 'mbt'; bar.className = 'mbar'; document.body.prepend(bar);
    buildMenubar(bar, [{ label: 'Berkas', items: () => [{ label: 'kali ' + (++window.__n), on: true }] }, { label: 'Edit', items: () => [{ label: 'salin' }] }]);
  });
  const bar = await page.evaluate(() => [...document.querySelectorAll('#mbt .mb')].map((b) => [b.dataset.m, b.getAttribute('role'), b.textContent]));
  assert.deepEqual(bar, [['0', 'menuitem', 'Berkas'], ['1', 'menuitem', 'Edit']]);
  await page.click('#mbt [data-m="0"]');
  let m = await page.evaluate(() => { const m = document.querySelector('.menu'); return m && [m.className, m.textContent]; });
  assert.ok(m[0].includes('dd') && m[0].includes('ck'));
  assert.equal(m[1], '✓kali 1');
  await page.hover('#mbt [data-m="1"]');
  m = await page.evaluate(() => document.querySelector('.menu')?.textContent);
  assert.equal(m, 'salin');
  await page.click('#mbt [data-m="1"]');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.menu').length), 0, 'pressing the open button closes it');
  await page.click('#mbt [data-m="0"]');
  assert.equal(await page.evaluate(() => document.querySelector('.menu .ml').textContent), 'kali 2');
  await page.keyboard.press('Escape');
  await page.focus('#mbt [data-m="0"]');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'mi');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.menu').textContent, document.activeElement.textContent]), ['salin', 'salin']);
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '✓kali 4');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => [document.querySelectorAll('.menu').length, document.activeElement.dataset.m]).then((x) => x.join()), '0,0');
});

test('icons: 67 names, static markup decorated, unknown name empty', async () => {
  const r = await page.evaluate(() => {
    const u = icon('nope');
    const k = icon('undo');
    return { n: Object.keys(IC).length, unknown: [u.tagName, u.getAttribute('class'), u.childNodes.length],
      known: [k.getAttribute('viewBox'), k.getAttribute('aria-hidden'), k.childNodes.length > 0],
      missing: [...document.querySelectorAll('[data-i]:not(#sheetTabs *):not(#thumbs *)')].filter((e) => !e.querySelector(':scope > svg.i')).length,
      labelled: document.querySelector('[data-c=undo]').getAttribute('aria-label') };
  });
  assert.equal(r.n, 67);
  assert.deepEqual(r.unknown, ['svg', 'i', 0]);
  assert.deepEqual(r.known, ['0 0 24 24', 'true', true]);
  assert.equal(r.missing, 0);
  assert.equal(r.labelled, 'Urungkan (Ctrl+Z)');
});

test('fonts: list, sizes and safe font-family values', async () => {
  const r = await page.evaluate(() => ({ n: FONTS.length, first: FONTS[0][0], last: FONTS[29][0], sizes: FSIZES,
    cal: fontCSS('Calibri'), unknown: fontCSS('Nope Sans'), evil: fontCSS('x";}</style><b>{\\'), tnr: fontCSS('Times New Roman') }));
  assert.equal(r.n, 30);
  assert.equal(r.first, 'Calibri');
  assert.equal(r.last, 'DejaVu Sans');
  assert.deepEqual(r.sizes, [8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72]);
  assert.equal(r.cal, '"Calibri", Carlito, sans-serif');
  assert.equal(r.unknown, '"Nope Sans", sans-serif');
  assert.equal(r.evil, '"x/stylebsans-serif'.replace('sans-serif', '", sans-serif'));
  assert.equal(r.tnr, '"Times New Roman", "Liberation Serif", Tinos, Times, serif');
});
