// A long deck of pictures in WebKitGTK inside the real shell: opened with Buka through the GTK
// dialog, its slide list fills in while a slide is picked at once, an edit and its undo and redo
// reach the stored work state, Save writes what LibreOffice reads, and a reload restores the deck
// whole from the shell's store.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { answerDialog, waitFor } from './driver.mjs';
import { webkitScenarios } from './webkit-page.mjs';
import { retypeTitle } from './deck-steps.mjs';
import { makeDeck, noisePng } from '../page/pptx-decks.mjs';
import { loProfile } from '../fixtures/office-profile.mjs';

const dir = mkdtempSync(join(tmpdir(), 'dovira-wkdeck-'));
const SLIDES = 30;
const deckFile = join(dir, 'Laporan panjang.pptx');
writeFileSync(deckFile, await makeDeck({ slides: SLIDES, pic: (i) => noisePng(220, 220, i + 1) }));

const titles = (p) => p.run(() => S.deck.slides.map((s) => s.els.filter((e) => e.t === 'text')[0].html.replace(/<[^>]*>/g, '')));

const SCENARIOS = {
  async 'a long deck of pictures opened with Buka: slides picked at once, an edit undone and redone, saved, read by LibreOffice and restored whole after a reload'(p) {
    // Entries the slide list gets per task, and reads of the file's bytes on the page.
    await p.run(() => {
      const P = window.__deckTasks = { added: [0], reads: 0 };
      new MutationObserver((ms) => {
        let n = 0;
        for (const m of ms) for (const x of m.addedNodes) if (x.classList && x.classList.contains('th')) n++;
        P.added.push(n);
      }).observe(document.getElementById('thumbs'), { childList: true });
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function () {
        if (/\.pptx$/i.test(this.name || '')) P.reads++;
        return read.call(this);
      };
      showHome();
      return true;
    });
    await p.click('#bOpen');
    await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: deckFile }, { key: 'Return' }]);
    await p.waitForFunction((n) => S.app === 'deck' && new RegExp('^' + n + ' slide dibuka$').test(document.getElementById('toast').textContent),
      SLIDES, { timeout: 120000 });
    // The fifth slide picked while the list is still filling in.
    await p.click('#thumbs > .th:nth-child(5) .tbox');
    await p.waitForFunction(() => S.deck.cur === 4 && /Slide 5:/.test(document.querySelector('#stage').textContent));
    // Every thumbnail arrives once the list is scrolled through.
    await p.run(() => { document.getElementById('thumbs').scrollTop = 1e6; return true; });
    await p.waitForFunction((n) => document.querySelectorAll('#thumbs > .th').length === n
      && !document.querySelector('#thumbs > .th:last-of-type[data-wait]')
      && /Slide \d+:/.test(document.querySelector('#thumbs > .th:last-of-type .slide').textContent), SLIDES, { timeout: 120000 });
    const tasks = await p.run(() => window.__deckTasks);
    assert.ok(Math.max(...tasks.added) < SLIDES, 'entries added in one task: ' + JSON.stringify(tasks.added.filter(Boolean)));
    assert.equal(tasks.reads, 0, 'the file is read by the reader, not on the page');

    // The title of slide 5 edited on the stage, undone and redone.
    await retypeTitle(p, 'Judul baru', 4);
    await p.press('Control+z');
    await p.waitForFunction(() => /Slide 5:/.test(S.deck.slides[4].els.find((e) => e.t === 'text').html));
    await p.press('Control+y');
    await p.waitForFunction(() => /Judul baru/.test(S.deck.slides[4].els.find((e) => e.t === 'text').html));
    // The edit reaches the shell's store with every picture.
    await p.waitForFunction(() => persistTimer === null && saving === null && !saveWarming, null, { timeout: 120000 });
    const stored = await p.run(async () => {
      const st = JSON.parse(await inv('state_load'));
      const it = st.recent.find((x) => x.id === CUR.deck);
      return { title: it.data.slides[4].els.find((e) => e.t === 'text').html,
        pics: it.data.slides.filter((s, i) => s.els.some((e) => e.t === 'img' && e.src === S.deck.slides[i].els.find((x) => x.t === 'img').src)).length };
    });
    assert.match(stored.title, /Judul baru/);
    assert.equal(stored.pics, SLIDES, 'every picture stored as it is');

    // Saved through the GTK dialog; LibreOffice reads the edit and the other slides.
    const saved = join(dir, 'Laporan diubah.pptx');
    await p.click('#bSave');
    await p.click('.menu .mi');
    await answerDialog('Simpan berkas', [{ key: 'ctrl+a' }, { type: saved }, { key: 'Return' }]);
    await waitFor(() => existsSync(saved) && readFileSync(saved).subarray(0, 2).toString() === 'PK', { message: 'the saved deck', timeout: 120000 });
    await p.waitForFunction(() => !UNSAVED.deck, null, { timeout: 120000 });
    execFileSync('soffice', [loProfile(join(dir, 'lo-profile')), '--headless', '--norestore', '--convert-to', 'pdf',
      '--outdir', join(dir, 'lo-out'), saved], { stdio: 'pipe', timeout: 600000 });
    const text = execFileSync('pdftotext', [join(dir, 'lo-out', 'Laporan diubah.pdf'), '-'], { encoding: 'utf8' });
    for (const t of ['Judul baru', 'Slide 1: ringkasan kuartal', `Slide ${SLIDES}: ringkasan kuartal`]) assert.ok(text.includes(t), `LibreOffice reads "${t}"`);
    assert.ok(!text.includes('Slide 5: ringkasan'), 'the old title is gone');

    // After a reload the deck comes back from the shell's store: every slide, the edit, the pictures.
    const before = await p.run(() => ({ id: CUR.deck, pics: S.deck.slides.map((s) => s.els.filter((e) => e.t === 'img').map((e) => e.src.length + ':' + e.src.slice(-40))) }));
    await p.reload();
    const back = await p.run((id) => {
      const it = RECENT.find((x) => x.id === id);
      openItem('deck', it);
      return { n: S.deck.slides.length, pics: S.deck.slides.map((s) => s.els.filter((e) => e.t === 'img').map((e) => e.src.length + ':' + e.src.slice(-40))) };
    }, before.id);
    assert.equal(back.n, SLIDES);
    assert.deepEqual(back.pics, before.pics);
    const t = await titles(p);
    assert.equal(t[4], 'Judul baru');
    assert.equal(t[SLIDES - 1], `Slide ${SLIDES}: ringkasan kuartal`);
  },
};

webkitScenarios(SCENARIOS, { windowManager: true });
