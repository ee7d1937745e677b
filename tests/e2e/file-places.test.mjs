// Where files go and which file is read, in the real shell: the first save dialog's folder, a file
// whose name is not UTF-8 opened and saved back, the PDF a print to a file proposes, and the copies
// of damaged stored files that the page names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, existsSync, chmodSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { oneParagraphDocx as docx } from '../fixtures/docs/one-paragraph.mjs';
import { answerDialog, freshHome, startSession, startWindowManager, waitFor, visibleWindows, xdotool, BINARY, within } from './driver.mjs';
import { WebKitPage } from './webkit-page.mjs';

const QUIET = 'dovira://localhost/VERSION';


// Starts a call and returns at once; collect() later gives its outcome.
async function startCall(s, command, bytes, headers) {
  const name = 'c' + Math.random();
  await s.exec(`window.__pending = window.__pending || {};
    const [name, command, bytes, headers] = arguments;
    window.__pending[name] = window.__SHELL__.core.invoke(command, new Uint8Array(bytes), { headers })
      .then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) }));`, [name, command, bytes, headers]);
  return { collect: () => s.execAsync('return await window.__pending[args[0]]', [name]) };
}

// The user's documents folder as the desktop records it (user-dirs.dirs), or none.
function documentsFolder(h, name) {
  if (!name) return null;
  mkdirSync(join(h.home, name), { recursive: true });
  mkdirSync(h.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(h.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="$HOME/${name}"\n`);
  return join(h.home, name);
}

test('the first save dialog opens in the documents folder, else in the home folder, never where the program was started', async () => {
  for (const docsName of ['Dokumen Saya', null]) {
    const h = freshHome();
    const docs = documentsFolder(h, docsName);
    const started = mkdtempSync(join(tmpdir(), 'dovira-start-'));
    const wm = await startWindowManager(h.env);
    const s = await startSession({ env: h.env, cwd: started });
    try {
      await s.navigate(QUIET);
      const call = await startCall(s, 'save_file', [1, 2, 3], { 'x-filename': 'pertama.txt' });
      await answerDialog('Simpan berkas', [{ key: 'Return' }]);
      const want = join(docs || h.home, 'pertama.txt');
      assert.deepEqual(await call.collect(), { ok: true, value: want }, docsName);
      assert.deepEqual([...readFileSync(want)], [1, 2, 3]);
      assert.deepEqual(readdirSync(started), [], 'nothing in the start folder');
    } finally {
      await within(s.close(), 10000);
      wm.stop();
    }
  }
});

// The shell is started by a small script that adds the file's name as raw bytes (a JSON capability
// cannot carry them); the page opens it at start-up as it opens any handed file.
test('a file whose name is not UTF-8 opens, and Ctrl+S saves it back to that same file', async () => {
  const h = freshHome();
  const dir = mkdtempSync(join(tmpdir(), 'dovira-raw-'));
  const raw = Buffer.concat([Buffer.from(dir + '/laporan-'), Buffer.from([0xff, 0x20, 0xe9]), Buffer.from('.docx')]);
  writeFileSync(raw, await docx('isi laporan lama'));
  const wrapper = join(dir, 'start.sh');
  writeFileSync(wrapper, `#!/bin/sh\nexec "${BINARY}" "$@" "$(printf '%s/laporan-\\377 \\351.docx' "${dir}")"\n`);
  chmodSync(wrapper, 0o755);
  const wm = await startWindowManager(h.env);
  const s = await startSession({ env: h.env, binary: wrapper });
  try {
    const p = await new WebKitPage(s).open();
    await p.waitForFunction(() => /^(Dibuka|Tidak|Berkas|Gagal)/.test(document.getElementById('toast').textContent), null, { timeout: 60000 });
    const opened = await p.run(() => ({ toast: $('#toast').textContent, text: $('#page').innerText.trim(), title: S.doc.title }));
    assert.deepEqual(opened, { toast: 'Dibuka: laporan-\uFFFD \uFFFD.docx', text: 'isi laporan lama', title: 'laporan-\uFFFD \uFFFD' });
    await p.click('#page');
    await p.press('End');
    await p.type(' baru');
    await p.press('Control+s');
    await waitFor(async () => {
      const zip = await JSZip.loadAsync(readFileSync(raw)).catch(() => null);
      const xml = zip && await zip.file('word/document.xml')?.async('string');
      return xml && xml.includes('baru');
    }, { timeout: 30000, message: 'the file saved back' });
    // Saved over the file it came from, and nowhere else.
    assert.deepEqual(readdirSync(dir, { encoding: 'buffer' }).map((b) => b.toString('hex')).sort(),
      [Buffer.from('start.sh'), raw.subarray(dir.length + 1)].map((b) => b.toString('hex')).sort());
  } finally {
    await within(s.close(), 10000);
    wm.stop();
  }
});

test('printing proposes the document\'s name in the documents folder; the PDF carries that name as its title', async () => {
  const h = freshHome();
  const docs = documentsFolder(h, 'Dokumen');
  const started = mkdtempSync(join(tmpdir(), 'dovira-start-'));
  const wm = await startWindowManager(h.env);
  const s = await startSession({ env: h.env, cwd: started });
  try {
    const p = await new WebKitPage(s).open();
    await p.click('#home .card[data-app=doc]');
    await p.fill('#fname', 'Surat Undangan');
    await p.click('#page');
    await p.type('Halo semua');
    await p.press('Control+p');
    await p.waitForSelector('#pvPrint');
    await p.click('#pvPrint');
    const [dlg] = await waitFor(() => { const w = visibleWindows('^(Cetak|Print)$'); return w.length ? w : null; },
      { timeout: 60000, message: 'the print dialog' });
    const pdf = join(docs, 'Surat Undangan.pdf');
    // The file printer is the one printer here: chosen in the list (first row), its proposed file
    // is printed to as it stands.
    for (let i = 0; i < 3 && !existsSync(pdf); i++) {
      if (!visibleWindows('^(Cetak|Print)$').length) break;
      xdotool('windowactivate', '--sync', dlg);
      // A double click on the printer prints, as the Print button does.
      xdotool('mousemove', '--window', dlg, 90, 88, 'click', '--repeat', '2', '--delay', '80', '1');
      await waitFor(() => existsSync(pdf) && statSync(pdf).size > 0, { timeout: 20000, message: 'the PDF' }).catch(() => {});
    }
    assert.ok(existsSync(pdf), `the PDF in the documents folder: ${readdirSync(docs)} / start: ${readdirSync(started)}`);
    await waitFor(() => /%%EOF\s*$/.test(readFileSync(pdf, 'latin1')), { message: 'the whole PDF' });
    assert.match(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }), /^Title:\s+Surat Undangan$/m);
    assert.deepEqual(readdirSync(started), []);
    // The window's own title comes back after printing.
    await p.waitForFunction(() => document.title === 'Dovira Dokumen', null, { timeout: 30000 });
  } finally {
    await within(s.close(), 10000);
    wm.stop();
  }
});

test('damaged work state and notes are copied aside before anything replaces them, and the page says where', async () => {
  const h = freshHome();
  mkdirSync(h.dataDir, { recursive: true });
  const item = (id, text) => ({ id, app: 'doc', title: '', at: Date.now(), data: { title: '', html: `<p>${text}</p>` } });
  const good = JSON.stringify({ schema: 3, app: 'doc', recent: [item('a1', 'Pekerjaan penting'), item('a2', 'Lainnya')] });
  const damaged = Buffer.from(good.slice(0, good.length - 9));  // cut short, as by a crash
  damaged[20] = 0xff;  // and a damaged byte
  writeFileSync(join(h.dataDir, 'state.json'), damaged);
  const notesDamaged = Buffer.from('{"cfg":{},"notes":[{"id":"n1","title":"Rahasia"');
  writeFileSync(join(h.dataDir, 'notes.json'), notesDamaged);
  const s = await startSession({ env: h.env });
  try {
    const p = await new WebKitPage(s).open();
    await p.waitForSelector('.dlg');
    const copies = () => readdirSync(h.dataDir).filter((n) => n.startsWith('rusak-')).sort();
    const [notesCopy, stateCopy] = copies();
    assert.match(stateCopy, /^rusak-state-\d+\.json$/);
    assert.match(notesCopy, /^rusak-\d+\.json$/);
    assert.deepEqual(readFileSync(join(h.dataDir, stateCopy)), damaged);
    assert.deepEqual(readFileSync(join(h.dataDir, notesCopy)), notesDamaged);
    const shown = await p.run(() => ({ title: $('.dlg h3').textContent, body: $('.dlg .db').innerText }));
    assert.equal(shown.title, 'Data tersimpan rusak');
    assert.equal(shown.body.replace(/\n+/g, '\n').trim(), [
      'Daftar pekerjaan tersimpan rusak dan tidak terbaca utuh. Salinannya disimpan di:', join(h.dataDir, stateCopy),
      'Catatan tersimpan rusak dan tidak terbaca utuh. Salinannya disimpan di:', join(h.dataDir, notesCopy)].join('\n'));
    await p.click('.dlg [data-r=ok]');
    // New work is saved over the damaged file; the copy stays.
    await p.click('#home .card[data-app=doc]');
    await p.click('#page');
    await p.type('Baru');
    await waitFor(() => { try { return JSON.parse(readFileSync(join(h.dataDir, 'state.json'), 'utf8')).recent.length > 0; } catch { return false; } },
      { timeout: 30000, message: 'the new state saved' });
    assert.deepEqual(readFileSync(join(h.dataDir, stateCopy)), damaged);
    assert.deepEqual(copies(), [notesCopy, stateCopy], 'one copy each');
    // Said once: a reload does not say it again.
    await p.reload();
    await s.waitReady();
    assert.equal(await p.run(() => document.querySelector('.dlg') === null), true);
  } finally {
    await within(s.close(), 10000);
  }
});
