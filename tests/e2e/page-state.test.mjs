// The office page inside the real shell: start-up through the loader, the work state written through
// the shell, the close handler saving the last change before the window goes, a restart that
// restores the work, and a stored state of an older schema migrated with a backup first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, readdirSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, startSession, startWindowManager, waitFor, visibleWindows, closeByKeys, sleep } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';
import { storedMarkup, stateOf, caretAtEndOf } from '../page/state-start-cases.mjs';

const readState = (dataDir) => {
  const p = join(dataDir, 'state.json');
  if (!existsSync(p)) return null;
  try { return JSON.parse(readFileSync(p, 'utf8')); } catch { return null; }
};
const docTexts = (state) => (state?.recent || []).filter((it) => it.app === 'doc').map((it) => it.data?.html || '').join('\n');

test('edits reach state.json through the shell; closing the window saves the last change; a restart restores it', async () => {
  const { env, dataDir } = freshHome();
  const wm = await startWindowManager(env);
  let s = await startSession({ env });
  try {
    const page = await new WebKitPage(s).open();
    const info = await page.evaluate(() => ({ shell: !!SHELL, label: WINL, app: S.app }));
    assert.deepEqual(info, { shell: true, label: 'main', app: info.app });
    await page.click('#home .card[data-app=doc]');
    await page.waitForFunction(() => document.activeElement === document.getElementById('page'));
    await page.type('Notulen rapat pertama');
    await waitFor(() => docTexts(readState(dataDir)).includes('Notulen rapat pertama'), { message: 'auto-save in state.json' });

    // Unsaved work: the close request asks first; Batal keeps the window.
    const [win] = visibleWindows('Dovira');
    await closeByKeys(win, 'main', s.log);
    await page.waitForSelector('.dlg .btn:has-text("Batal")');
    assert.match(await page.evaluate(() => document.querySelector('.dlg').textContent), /Simpan perubahan\?/);
    await page.click('.dlg .btn:has-text("Batal")');
    await sleep(300);
    assert.equal(visibleWindows('Dovira').length, 1, 'the window stays');

    // A change made just before the close request is written by the close handler, not left to the
    // 700 ms timer (the document counts as saved to its file, so nothing is asked).
    await page.click('#page');
    await page.press('End');
    await page.type(' dan kedua');
    // The document counts as saved to its file (the typing settling later does not undo that).
    await page.evaluate(() => { UNSAVED.doc = false; });
    await closeByKeys(win, 'main', s.log);
    await waitFor(() => visibleWindows('Dovira').length === 0, { message: 'window closed' });
    assert.match(docTexts(readState(dataDir)), /Notulen rapat pertama dan kedua/);
  } finally {
    await s.close();
  }
  s = await startSession({ env });
  try {
    const page = await new WebKitPage(s).open();
    const recent = await page.evaluate(() => RECENT.map((it) => ({ app: it.app, html: it.data && it.data.html })));
    assert.ok(recent.some((it) => it.app === 'doc' && /Notulen rapat pertama dan kedua/.test(it.html)), JSON.stringify(recent));
  } finally {
    await s.close();
    wm.stop();
  }
});

test('a state text of many pieces reaches state.json whole, characters cut at no piece edge', async () => {
  const { env, dataDir } = freshHome();
  const s = await startSession({ env });
  try {
    const page = await new WebKitPage(s).open();
    // Two-byte, four-byte and escaped characters over 2.1 million characters: pieces of a quarter
    // of a million end inside pairs and escapes.
    const want = '<p>' + 'ä\u{1F600}"\\'.repeat(300000) + '</p>';
    const sent = await page.evaluate(async (html) => {
      RECENT.push({ id: 'besar', app: 'doc', title: 'Besar', at: 1, data: { title: 'Besar', html } });
      // Windows of the shell send what changed: the item counts as changed.
      TOUCH.add('besar');
      const pieces = [];
      const send = window.inv;
      window.inv = (command, args, options) => {
        if (command === 'state_save') pieces.push(options?.headers?.['x-save-part'] || 'whole');
        return send(command, args, options);
      };
      try {
        await persist();
      } finally {
        window.inv = send;
      }
      return { status: $('#stR').textContent, length: html.length, pieces };
    }, want);
    assert.equal(sent.status, 'Tersimpan otomatis');
    const state = readState(dataDir);
    const item = state?.recent?.find((it) => it.id === 'besar');
    // (Compared without printing two million characters when they differ.)
    const got = item?.data?.html;
    assert.ok(got === want, `stored ${typeof got === 'string' ? got.length + ' characters' : JSON.stringify(state?.recent?.map((it) => it.id))}, not ${want.length}`);
    assert.ok(sent.pieces.length >= 9 && sent.pieces.at(-1) === `${sent.pieces.length}/${sent.pieces.length}`,
      `${sent.pieces.join(' ')} for ${sent.length} characters`);
  } finally {
    await s.close();
  }
});

test('a stored state of schema 2 is backed up in "cadangan" and migrated into schema 3', async () => {
  const { env, dataDir } = freshHome();
  mkdirSync(dataDir, { recursive: true });
  const v2 = { schema: 2, app: 'doc', doc: { html: '<p>Isi surat lama</p>', title: 'Surat lama' } };
  writeFileSync(join(dataDir, 'state.json'), JSON.stringify(v2));
  const s = await startSession({ env });
  try {
    const page = await new WebKitPage(s).open();
    const recent = await page.evaluate(() => RECENT.map((it) => it.data && it.data.html).join());
    assert.match(recent, /Isi surat lama/);
    await waitFor(() => readState(dataDir)?.schema === 3, { message: 'state.json rewritten as schema 3' });
    assert.match(docTexts(readState(dataDir)), /Isi surat lama/, 'the migrated item is kept by the merge');
    const backups = existsSync(join(dataDir, 'cadangan')) ? readdirSync(join(dataDir, 'cadangan')) : [];
    assert.ok(backups.some((f) => /^state-.+\.json$/.test(f)), JSON.stringify(backups));
    const backup = JSON.parse(readFileSync(join(dataDir, 'cadangan', backups.find((f) => f.startsWith('state-'))), 'utf8'));
    assert.equal(backup.schema, 2);
  } finally {
    await s.close();
  }
  await sleep(100);
});

// A start with a long document stored (its markup carrying active content): the home view shows, a
// write of other work keeps the document in state.json exactly as stored, and opened from the recent
// list it comes in cleaned and whole, types, and the edit reaches state.json; nothing active ran.
test('a long stored document: kept as stored until opened, opened cleaned and whole, typed into', async () => {
  const { env, dataDir } = freshHome();
  mkdirSync(dataDir, { recursive: true });
  const html = storedMarkup(3000);
  writeFileSync(join(dataDir, 'state.json'), stateOf(html));
  const s = await startSession({ env });
  try {
    const page = await new WebKitPage(s).open();
    const titles = await page.evaluate(() => [...document.querySelectorAll('#home .ritem .rtx b')].map((x) => x.textContent.trim()));
    assert.deepEqual(titles, ['Panjang', 'Lain']);
    await page.evaluate(async () => {
      RECENT.push({ id: 'baru1', app: 'doc', title: 'Baru', at: Date.now(), data: sanitizeApp('doc', { title: 'Baru', html: '<p>baru</p>' }) });
      TOUCH.add('baru1');
      await persist();
      return true;
    });
    await waitFor(() => (readState(dataDir)?.recent || []).some((it) => it.id === 'baru1'), { message: 'the other work in state.json' });
    assert.ok(readState(dataDir).recent.find((it) => it.id === 'panjang1').data.html === html, 'the stored document is written back byte for byte');

    await page.click('#home .ritem[data-id="panjang1"]');
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'page', 'keys go to the document at once');
    await page.waitForFunction(() => !docLoading() && S.app === 'doc', null, { timeout: 300000 });
    const got = await page.evaluate((h) => {
      const pg = document.getElementById('page');
      return { same: pg.innerHTML === cleanHTML(h), paras: pg.querySelectorAll('p').length,
        active: pg.querySelectorAll('script, iframe, [onclick], [onerror], [onmouseover], a[href^="javascript"]').length };
    }, html);
    assert.deepEqual(got, { same: true, paras: 3003, active: 0 });
    await page.evaluate(caretAtEndOf, 'Paragraf 2999 ');
    await page.type(' akhir');
    await waitFor(() => /Paragraf 2999 berisi teks biasa yang cukup panjang untuk diuji\. akhir<\/p>/.test(readState(dataDir)?.recent?.find((it) => it.id === 'panjang1')?.data?.html || ''),
      { message: 'the edit in state.json', timeout: 300000 });
    assert.ok(!/pwned/.test(readState(dataDir).recent.find((it) => it.id === 'panjang1').data.html), 'nothing active is written');
    assert.equal(await page.evaluate(() => String(window.__pwned)), 'undefined');
  } finally {
    await s.close();
  }
  await sleep(100);
});
