// The window's keys in WebKitGTK, inside the real shell: document keys in the page, closing with
// Ctrl+W, and keys held back while a dialog is open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, startSession } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';

let session, page;
before(async () => {
  session = await startSession({ env: freshHome().env });
  page = await new WebKitPage(session).open();
});
after(async () => { await session?.close(); });

// Puts the caret (or a selection of a whole element's contents) into the page.
function place({ id, offset, whole }) {
  const el = document.getElementById(id);
  const r = document.createRange();
  if (whole) r.selectNodeContents(el);
  else { r.setStart(el.firstChild, offset); r.collapse(true); }
  $('#page').focus();
  getSelection().removeAllRanges();
  getSelection().addRange(r);
  savedRange = r.cloneRange();
  return true;
}

test('WebKitGTK: document keys: alignment, spacing, size, em spaces, table cells', async () => {
  await page.click('#home .card[data-app=doc]');
  await page.waitForFunction(() => !onHome() && S.app === 'doc');
  await page.evaluate(() => {
    $('#page').innerHTML = '<p id="p1">teks</p><table><tbody><tr><td id="c1">a</td><td id="c2">b</td></tr></tbody></table>';
    return true;
  });
  await page.evaluate(place, { id: 'p1', offset: 2 });
  await page.press('Control+e');
  await page.press('Control+2');
  await page.press('Tab');
  let r = await page.evaluate(() => ({ align: getComputedStyle($('#page p')).textAlign, lh: $('#page p').style.lineHeight, text: $('#page p').textContent }));
  assert.deepEqual(r, { align: 'center', lh: '2', text: 'te\u2003\u2003ks' });
  await page.evaluate(() => {
    const r0 = document.createRange();
    r0.selectNodeContents($('#page p'));
    getSelection().removeAllRanges();
    getSelection().addRange(r0);
    savedRange = r0.cloneRange();
    window.__pt = docSelPt();
    return true;
  });
  await page.press('Control+]');
  await page.press('Control+]');
  assert.equal(await page.evaluate(() => docSelPt() - window.__pt), 2);
  await page.evaluate(place, { id: 'c1', whole: true });
  await page.press('Tab');
  assert.equal(await page.evaluate(() => getSelection().toString()), 'b');
  await page.press('Tab');
  r = await page.evaluate(() => ({ rows: $$('#page tr').length, inNew: getSelection().anchorNode && (getSelection().anchorNode.nodeType === 1 ? getSelection().anchorNode : getSelection().anchorNode.parentElement).closest('tr').rowIndex }));
  assert.deepEqual(r, { rows: 2, inNew: 1 });
});

test('WebKitGTK: Ctrl+W asks about unsaved work, keys wait while the dialog is open', async () => {
  await page.evaluate(() => { docChanged(); return true; });
  await page.waitForFunction(() => UNSAVED.doc && $('#ftabs .ft.on .dot'));
  await page.press('Control+w');
  await page.waitForSelector('.dlg');
  await page.press('Control+w');
  assert.equal(await page.evaluate(() => $$('.ov').length), 1);
  await page.click('.dlg [data-r=extra]');
  await page.waitForFunction(() => onHome() && OPEN.doc.length === 0 && RECENT.length === 0);
  assert.equal(await session.title(), 'Dovira');
});

test('WebKitGTK: F10 reaches the menu bar and back, Alt with a letter opens that menu', async () => {
  await page.evaluate(() => { if (onHome()) document.querySelector('#home .card[data-app=doc]').click(); $('#page').innerHTML = '<p id="p9">x</p>'; return true; });
  await page.waitForFunction(() => !onHome() && S.app === 'doc');
  await page.evaluate(place, { id: 'p9', offset: 1 });
  const where = () => page.evaluate(() => {
    const a = document.activeElement;
    const open = document.querySelector('#mb-doc .mb.on');
    return [a === $('#page') ? 'page' : a.classList.contains('mb') ? 'bar ' + a.textContent : a.classList.contains('mi') ? 'menu' : a.tagName,
      open && document.querySelector('.menu.dd') ? open.textContent : null];
  });
  await page.press('F10');
  await page.waitForFunction(() => document.activeElement.classList.contains('mb'));
  assert.deepEqual(await where(), ['bar Berkas', null]);
  await page.press('Escape');
  await page.waitForFunction(() => document.activeElement === $('#page'));
  await page.press('Alt+t');
  await page.waitForFunction(() => !!document.querySelector('.menu.dd'));
  assert.deepEqual(await where(), ['menu', 'Tampilan']);
  await page.press('Escape');
  await page.press('Escape');
  await page.waitForFunction(() => document.activeElement === $('#page') && !document.querySelector('.menu'));
  assert.deepEqual(await where(), ['page', null]);
});
