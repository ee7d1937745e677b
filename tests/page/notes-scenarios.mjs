// Notes tool scenarios, driven through its buttons, menus and keys, written against the small
// page-like object of docs-scenarios.mjs so the same steps run in Chromium (in a browser and with the
// shell double) and in WebKitGTK inside the real shell.
import assert from 'node:assert/strict';

// Waits for a page condition; the assertions after it say what was wrong when it never came.
const settled = (p, fn, arg) => p.waitForFunction(fn, arg, { timeout: 5000 }).catch(() => {});

// In the page: what the notes view shows.
function shown() {
  const q = (s) => document.querySelector(s);
  const items = [...document.querySelectorAll('#nList .nitem')].map((e) => ({
    id: e.dataset.id,
    title: e.querySelector('.nit b').textContent,
    chips: [...e.querySelectorAll('.nchip')].map((c) => c.textContent),
    on: e.classList.contains('on'),
    cls: e.className,
  }));
  return {
    onnotes: document.body.classList.contains('onnotes'),
    view: (q('#nNav .on') || {}).dataset?.v || null,
    heads: [...document.querySelectorAll('#nList .ngh')].map((e) => e.textContent),
    empty: (q('#nList .nempty') || {}).textContent || null,
    items,
    title: q('#nTitle') ? q('#nTitle').value : null,
    html: q('#ned') ? q('#ned').innerHTML : null,
    meta: q('#nMeta') ? q('#nMeta').textContent : null,
    toast: q('#toast') ? q('#toast').textContent : '',
    counts: Object.fromEntries([...document.querySelectorAll('#nNav [data-v]')].map((b) => [b.dataset.v, b.querySelector('i').textContent])),
    labels: [...document.querySelectorAll('#nLabels .nlab span')].map((e) => e.textContent),
    focus: document.activeElement ? (document.activeElement.id || document.activeElement.className) : null,
  };
}

// Every stored note removed and the page reloaded: each scenario starts from an empty store.
async function freshNotes(p) {
  await p.run(async () => {
    await notesReady();
    await nFlush();
    await Promise.all(NOTES.slice().map((n) => nKill(n.id)));
    if (!SHELL) localStorage.removeItem('dvr-notes');
    return true;
  });
  await p.wait(400);
  await p.reload();
}

async function openNotesView(p) {
  await p.waitForFunction(() => typeof NFEAT !== 'undefined' && (!SHELL || NFEAT) && !!document.querySelector('.card[data-app=note]'));
  await p.click('.card[data-app=note]');
  await p.waitForSelector('#nNewB');
  await settled(p, () => document.body.classList.contains('onnotes'));
}

async function newNote(p, title, body) {
  await p.click('#nNewB');
  await settled(p, () => document.activeElement && document.activeElement.id === 'nTitle');
  await p.type(title);
  await p.press('Enter');
  await settled(p, () => document.activeElement && document.activeElement.id === 'ned');
  if (body) await p.type(body);
}

// Accepts the open dialog after filling fields: {selector: value}.
async function fillDialog(p, fields, button = '.dlg .btn.pri') {
  await p.waitForSelector('.dlg');
  await p.run((fields) => {
    const dlg = document.querySelector('.dlg');
    for (const [sel, v] of Object.entries(fields)) {
      const el = dlg.querySelector(sel);
      if (el.type === 'checkbox') el.checked = !!v; else el.value = v;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    }
    return true;
  }, fields);
  if (button) await p.click(button);
  await settled(p, () => !document.querySelector('.ov'));
}

const flushed = (p) => p.run(async () => { await nFlush(); await new Promise((ok) => setTimeout(ok, 350)); return true; });

export const NOTE_SCENARIOS = {
  async 'a note written from the home card keeps its title, text and check list after a reload'(p) {
    await freshNotes(p);
    await openNotesView(p);
    let s = await p.run(shown);
    assert.equal(s.empty, 'Belum ada catatan.');
    await newNote(p, 'Belanja <b>pekan</b>', 'Sayur');
    await p.click('#ntb [data-n=chk]');
    await p.press('Enter');
    await p.type('Buah');
    await settled(p, () => document.querySelectorAll('#ned ul.chk li').length === 2);
    // A click on the box of the first item ticks it.
    const box = await p.run(() => { const r = document.querySelector('#ned ul.chk li').getBoundingClientRect(); return { x: r.left + 8, y: r.top + r.height / 2 }; });
    await p.mouse.click(box.x, box.y);
    await settled(p, () => /1\/2/.test(document.getElementById('nMeta').textContent));
    s = await p.run(shown);
    assert.match(s.html, /<ul class="chk"><li class="on">Sayur<\/li><li>Buah<\/li><\/ul>/);
    assert.equal(s.items.length, 1);
    assert.equal(s.items[0].title, 'Belanja <b>pekan</b>');
    assert.ok(s.items[0].chips.includes('1/2'));
    assert.equal(s.counts.all, '1');
    await flushed(p);
    await p.reload();
    await openNotesView(p);
    s = await p.run(shown);
    assert.equal(s.items.length, 1);
    assert.equal(s.title, 'Belanja <b>pekan</b>');
    assert.match(s.html, /<li class="on">Sayur<\/li><li>Buah<\/li>/);
  },

  async 'colour, pin, labels and search through the toolbar, menus and the label list'(p) {
    await freshNotes(p);
    await openNotesView(p);
    await newNote(p, 'Pertama', 'satu');
    await newNote(p, 'Kedua', 'dua');
    // Colour menu: green.
    await p.click('#ntb [data-n=color]');
    await p.click('.menu .mi:has-text("Hijau")');
    await settled(p, () => document.getElementById('nEdW').classList.contains('nc-green'));
    // Labels: two new ones typed, one a script-looking text.
    await p.click('#ntb [data-n=label]');
    await fillDialog(p, { '#nLabNew': 'Sekolah, <i>x</i>' });
    let s = await p.run(shown);
    assert.deepEqual(s.labels.sort(), ['<i>x</i>', 'Sekolah'].sort());
    assert.equal(s.focus, 'ned');
    // Pin the first note: it moves to the top under "Disematkan".
    await p.click('#nList .nitem:has-text("Pertama")');
    await p.click('#ntb [data-n=pin]');
    s = await p.run(shown);
    assert.deepEqual(s.heads, ['Disematkan', 'Catatan lain']);
    assert.deepEqual(s.items.map((i) => i.title), ['Pertama', 'Kedua']);
    assert.match(s.items[1].cls, /nc-green/);
    // The label list filters.
    await p.click('#nLabels .nlab:has-text("Sekolah")');
    s = await p.run(shown);
    assert.deepEqual(s.items.map((i) => i.title), ['Kedua']);
    // Search with Ctrl+F.
    await p.click('#nNav [data-v=all]');
    await p.click('#ned');
    await p.press('Control+f');
    await settled(p, () => document.activeElement && document.activeElement.id === 'nQ');
    await p.type('satu');
    await settled(p, () => document.querySelectorAll('#nList .nitem').length === 1);
    s = await p.run(shown);
    assert.deepEqual(s.items.map((i) => i.title), ['Pertama']);
    await p.type('xyz');
    await settled(p, () => !!document.querySelector('#nList .nempty'));
    assert.equal((await p.run(shown)).empty, 'Tidak ada catatan yang cocok.');
  },

  async 'reminders: quick time with a repeat, the reminder view, a past one-time reminder refused'(p) {
    await freshNotes(p);
    await openNotesView(p);
    await newNote(p, 'Rapat', 'bahas anggaran');
    await p.click('#ntb [data-n=rem]');
    await p.waitForSelector('.dlg [data-q=tm]');
    await p.click('.dlg [data-q=tm]');
    await fillDialog(p, { '#nRemR': 'day' });
    // The note's line shows the reminder once the store has it.
    await settled(p, () => /Setiap hari/.test(document.getElementById('nMeta').textContent));
    let s = await p.run(shown);
    assert.match(s.toast, /^Pengingat: Besok 08\.00$/);
    assert.match(s.meta, /Besok 08\.00 · Setiap hari/);
    const rem = await p.run(() => nCur().rem);
    const want = await p.run(() => { const d = new Date(); d.setDate(d.getDate() + 1); d.setHours(8, 0, 0, 0); return d.getTime(); });
    assert.deepEqual(rem, { at: want, base: want, rep: 'day', dom: new Date(want).getDate(), done: false });
    await p.click('#nNav [data-v=rem]');
    s = await p.run(shown);
    assert.deepEqual(s.heads, ['Besok']);
    assert.equal(s.counts.rem, '1');
    // A one-time reminder a minute ago is refused and changes nothing.
    await p.click('#ntb [data-n=rem]');
    await p.waitForSelector('.dlg #nRemD');
    const past = await p.run(() => { const t = Date.now() - 120000; const d = new Date(t); const z = (v) => String(v).padStart(2, '0');
      return { d: d.getFullYear() + '-' + z(d.getMonth() + 1) + '-' + z(d.getDate()), t: z(d.getHours()) + ':' + z(d.getMinutes()) }; });
    await fillDialog(p, { '#nRemD': past.d, '#nRemT': past.t, '#nRemR': 'none' });
    s = await p.run(shown);
    assert.equal(s.toast, 'Waktu pengingat sudah lewat. Pilih waktu yang akan datang.');
    assert.deepEqual(await p.run(() => nCur().rem), rem);
    // "Hapus pengingat" removes it.
    await p.click('#ntb [data-n=rem]');
    await p.click('.dlg [data-r=extra]');
    await settled(p, () => !document.querySelector('.ov'));
    assert.equal(await p.run(() => nCur() ? nCur().rem : 'none open'), null);
    await settled(p, () => !!document.querySelector('#nList .nempty'));
    s = await p.run(shown);
    assert.equal(s.empty, 'Belum ada pengingat. Buka catatan, lalu tekan ikon lonceng.');
  },

  async 'trash: Delete key, restore, delete for good and Kosongkan'(p) {
    await freshNotes(p);
    await openNotesView(p);
    await newNote(p, 'Satu', 'a');
    await newNote(p, 'Dua', 'b');
    await newNote(p, 'Tiga', 'c');
    await p.click('#nList .nitem:has-text("Tiga")');
    await p.press('Delete');
    // The note goes to the trash once its last changes are stored.
    await settled(p, () => document.getElementById('toast').textContent === 'Dipindahkan ke Sampah');
    let s = await p.run(shown);
    assert.equal(s.toast, 'Dipindahkan ke Sampah');
    assert.deepEqual(s.items.map((i) => i.title).sort(), ['Dua', 'Satu']);
    assert.equal(s.counts.trash, '1');
    await p.click('#nNav [data-v=trash]');
    s = await p.run(shown);
    assert.deepEqual(s.items.map((i) => i.title), ['Tiga']);
    assert.match(s.meta, /Catatan ini ada di Sampah\./);
    assert.equal(await p.run(() => document.getElementById('ned').isContentEditable), false);
    await p.click('#nMeta [data-m=restore]');
    s = await p.run(shown);
    assert.equal(s.toast, 'Catatan dipulihkan');
    assert.equal(s.view, 'all');
    assert.equal(s.items.length, 3);
    // Two to the trash through the ⋯ menu, one deleted for good, the other by Kosongkan.
    for (const t of ['Satu', 'Dua']) {
      await p.click(`#nList .nitem:has-text("${t}")`);
      await p.click('#ntb [data-n=more]');
      await p.click('.menu .mi:has-text("Hapus")');
      await settled(p, (t) => !document.querySelector('#nList .nitem.on') || !document.querySelector('#nList .nitem.on').textContent.includes(t), t);
    }
    await p.click('#nNav [data-v=trash]');
    await p.click('#nList .nitem:has-text("Satu")');
    await p.click('#nMeta [data-m=kill]');
    await p.waitForSelector('.dlg');
    assert.equal(await p.run(() => document.querySelector('.dlg h3').textContent), 'Hapus permanen?');
    await p.click('.dlg .btn.pri');
    await settled(p, () => document.querySelectorAll('#nList .nitem').length === 1);
    await p.click('#nEmptyB');
    await p.waitForSelector('.dlg');
    assert.equal(await p.run(() => document.querySelector('.dlg .db').textContent), '1 catatan akan dihapus permanen.');
    await p.click('.dlg .btn.pri');
    await settled(p, () => !!document.querySelector('#nList .nempty'));
    s = await p.run(shown);
    assert.equal(s.empty, 'Sampah kosong.');
    await flushed(p);
    await p.reload();
    await openNotesView(p);
    assert.deepEqual((await p.run(shown)).items.map((i) => i.title), ['Tiga']);
  },

  async 'templates: a built-in one from the side bar, an own one saved through ⋯ and deleted'(p) {
    await freshNotes(p);
    await p.run(async () => { await notesReady(); await nCfgSave({ set: { tpl: [] } }); return true; });
    await openNotesView(p);
    await p.click('#nTplB');
    await p.waitForSelector('.dlg .ntpl');
    let mine = await p.run(() => document.getElementById('nTplMine').textContent);
    assert.match(mine, /Belum ada\./);
    await p.click('.ntpl[data-k=belanja] [data-use]');
    await settled(p, () => document.querySelectorAll('#ned ul.chk li').length === 5);
    // The new note takes focus a moment after it is drawn.
    await settled(p, () => document.activeElement && document.activeElement.id === 'ned');
    let s = await p.run(shown);
    assert.equal(s.title, 'Daftar belanja');
    assert.match(s.items[0].cls, /nc-yellow/);
    assert.equal(s.focus, 'ned');
    await p.click('#ntb [data-n=more]');
    await p.click('.menu .mi:has-text("Simpan sebagai templat")');
    await fillDialog(p, { '#nTplName': 'Belanja <script>bulanan</script>', '#nTplDesc': 'dapur' });
    // The toast follows the store's answer, a moment after the dialog closes.
    await settled(p, () => /templat/.test(document.getElementById('toast').textContent));
    s = await p.run(shown);
    assert.equal(s.toast, 'Disimpan sebagai templat “Belanja <script>bulanan</script>”');
    await p.click('#nTplB');
    await p.waitForSelector('#nTplMine .ntpl');
    mine = await p.run(() => ({ text: document.querySelector('#nTplMine .ntplc b').textContent, scripts: document.querySelectorAll('.dlg script').length }));
    assert.deepEqual(mine, { text: 'Belanja <script>bulanan</script>', scripts: 0 });
    await p.click('#nTplMine [data-x]');
    await settled(p, () => /dihapus/.test(document.getElementById('toast').textContent));
    assert.equal((await p.run(shown)).toast, 'Templat “Belanja <script>bulanan</script>” dihapus');
    await p.press('Escape');
    await settled(p, () => !document.querySelector('.ov'));
    assert.deepEqual(await p.run(() => nTplList(NCFG.tpl)), []);
  },

  async 'keys: Ctrl+N, Enter from the title, Ctrl+S, Ctrl+K link, Enter on a list item'(p) {
    await freshNotes(p);
    await openNotesView(p);
    await p.click('#nNewB');
    await p.press('Control+n');
    await settled(p, () => document.activeElement && document.activeElement.id === 'nTitle');
    // The first empty note left without typing is gone.
    let s = await p.run(shown);
    assert.equal(s.items.length, 1);
    await p.type('Tautan');
    await p.press('Enter');
    await p.type('lihat ');
    await p.press('Control+k');
    await p.waitForSelector('.dlg #nLinkIn');
    await fillDialog(p, { '#nLinkIn': 'contoh.id/halaman' });
    await settled(p, () => !!document.querySelector('#ned a'));
    s = await p.run(shown);
    assert.match(s.html, /<a href="https:\/\/contoh\.id\/halaman">https:\/\/contoh\.id\/halaman<\/a>/);
    assert.equal(s.focus, 'ned');
    await p.press('Control+k');
    await p.waitForSelector('.dlg #nLinkIn');
    await fillDialog(p, { '#nLinkIn': 'ani@contoh.id' });
    await settled(p, () => /mailto:/.test(document.getElementById('ned').innerHTML));
    await p.press('Control+s');
    await settled(p, () => document.getElementById('toast').textContent === 'Catatan tersimpan otomatis');
    assert.equal((await p.run(shown)).toast, 'Catatan tersimpan otomatis');
    await newNote(p, 'Lain', 'x');
    await p.run(() => { document.querySelector('#nList .nitem:not(.on)').focus(); return true; });
    await p.press('Enter');
    s = await p.run(shown);
    assert.equal(s.title, 'Tautan');
    assert.equal(s.focus, 'ned');
  },

  async 'archive and duplicate through ⋯, the Arsip view and the home view again'(p) {
    await freshNotes(p);
    await openNotesView(p);
    await newNote(p, 'Arsip aku', 'isi');
    await p.click('#ntb [data-n=more]');
    await p.click('.menu .mi:has-text("Gandakan")');
    let s = await p.run(shown);
    assert.deepEqual(s.items.map((i) => i.title), ['Arsip aku (salinan)', 'Arsip aku']);
    await p.click('#ntb [data-n=more]');
    await p.click('.menu .mi:has-text("Arsipkan")');
    s = await p.run(shown);
    assert.equal(s.toast, 'Catatan diarsipkan');
    assert.deepEqual(s.items.map((i) => i.title), ['Arsip aku']);
    await p.click('#nNav [data-v=arch]');
    s = await p.run(shown);
    assert.deepEqual(s.items.map((i) => i.title), ['Arsip aku (salinan)']);
    assert.equal(s.counts.arch, '1');
    await p.click('#bHome');
    await settled(p, () => document.body.classList.contains('onhome'));
    assert.equal(await p.run(() => document.body.classList.contains('onnotes')), false);
  },
};

export { shown, freshNotes, openNotesView, newNote, fillDialog, settled };
