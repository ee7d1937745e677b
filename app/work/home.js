// The home view: recent work, cards, quick start and samples; going home and leaving it.

const RECENT_SHOWN = 25;
const BADGE = { doc: ['DOK', '#2f6fe0'], sheet: ['LK', '#16a34a'], deck: ['PRS', '#ea580c'] };
// The badges in the other interface languages (too short to be texts of the translation table).
const BADGE_LANG = { en: { doc: 'DOC', sheet: 'SHT', deck: 'PRE' }, ms: { doc: 'DOK', sheet: 'HMP', deck: 'PSB' } };
const badgeTag = (app, tag) => (BADGE_LANG[LANG] && BADGE_LANG[LANG][app]) || tag;
// Dates of older work in the interface language.
const AGO_LOCALE = { id: 'id-ID', en: 'en-GB', ms: 'ms-MY' };

function onHome() {
  const c = document.body.classList;
  return c.contains('onhome') || c.contains('onnotes');
}

function hideHome() {
  const c = document.body.classList;
  if (c.contains('onnotes')) {
    try { if (typeof leaveNote === 'function') leaveNote(); } catch (e) { console.error(e); }
    c.remove('onnotes');
  }
  c.remove('onhome');
}

function showHome() {
  if (typeof docLoadRefuse === 'function' && docLoadRefuse()) return;
  commitEdits();
  closeMenu();
  if (document.body.classList.contains('onnotes')) {
    try { if (typeof leaveNote === 'function') leaveNote(); } catch (e) { console.error(e); }
    document.body.classList.remove('onnotes');
  }
  persist();
  document.body.classList.add('onhome');
  renderHome();
  setTitle('Dovira');
  if (MULTI) refreshRecent();
}

function ago(t) {
  const s = (Date.now() - t) / 1000;
  if (!(s >= 60)) return 'baru saja';
  if (s < 3600) return Math.floor(s / 60) + ' menit lalu';
  if (s < 86400) return Math.floor(s / 3600) + ' jam lalu';
  if (s < 172800) return 'kemarin';
  return new Date(t).toLocaleDateString(AGO_LOCALE[LANG] || 'id-ID', { day: 'numeric', month: 'long', year: 'numeric' });
}

function renderHome() {
  syncRecent();
  renderRecent();
  const sample = $('#hSample');
  if (sample) sample.hidden = RECENT.length > 0;
  const st = $('#stL');
  if (st) st.textContent = 'Beranda';
  const fn = $('#fname');
  if (fn) fn.value = '';
}

// The recent list alone (a language switch redraws it without touching the rest of the view).
function renderRecent() {
  const list = $('#recent');
  if (list) {
    const rows = RECENT.slice(0, RECENT_SHOWN).map((it) => {
      const app = BADGE[it.app] ? it.app : 'doc';
      const [tag, color] = BADGE[app];
      return `<div class="ritem" role="button" tabindex="0" data-id="${esc(it.id)}">`
        + `<span class="badge" style="background:${color}">${badgeTag(app, tag)}</span>`
        + `<span class="rtx"><b${isBlankTitle(it.app, it.title || itemTitle(it.app, it.data)) ? ' class="dt"' : ''}>${esc(it.title || itemTitle(it.app, it.data))}</b>`
        + `<small>${esc(APPNAME[it.app])} · ${esc(ago(it.at))}</small></span>`
        + '<button type="button" class="rmore" data-more title="Lainnya" aria-label="Lainnya">⋯</button></div>';
    });
    list.innerHTML = rows.length ? rows.join('')
      : '<p class="rempty">Belum ada. Pekerjaan Anda tersimpan otomatis dan muncul di sini, jadi tidak hilang walau belum disimpan ke berkas.</p>';
  }
}

// Asks the shell which other window holds an item; a failed call counts as none.
async function itemOwner(id) {
  if (!MULTI) return null;
  try {
    const owner = await inv('claim_owner', { id });
    return typeof owner === 'string' && owner ? owner : null;
  } catch (e) {
    return null;
  }
}

async function recentOpen(id) {
  if (!RECENT.some((x) => x.id === id)) return;
  const owner = await itemOwner(id);
  if (owner) {
    try { await inv('focus_window', { label: owner }); } catch (e) { /* the other window stays where it is */ }
    return;
  }
  const it = RECENT.find((x) => x.id === id);
  if (it) openItem(it.app, it);
}

async function recentDel(id) {
  const it = RECENT.find((x) => x.id === id);
  if (!it) return;
  const r = await dialog({
    title: 'Hapus dari daftar?',
    body: '<p><b class="usr">' + esc(it.title || itemTitle(it.app, it.data)) + '</b> akan dihapus dari Dovira. Berkas yang pernah Anda simpan dengan “Simpan sebagai” tidak terpengaruh.</p>',
    ok: 'Hapus',
    danger: true,
  });
  if (!r) return;
  if (await itemOwner(id)) {
    toast('Pekerjaan ini sedang terbuka di jendela lain. Tutup dulu di sana.');
    return;
  }
  const i = RECENT.findIndex((x) => x.id === id);
  if (i >= 0) RECENT.splice(i, 1);
  TOUCH.delete(id);
  DROP.add(id);
  for (const a of APPS) {
    dropTabId(a, id);
    if (CUR[a] === id) {
      CUR[a] = null;
      showBlankItem(a);
    }
  }
  claimNow();
  if (onHome()) renderHome(); else renderFtabs();
  persist();
}

function recentMenu(btn, id) {
  menu(btn, [
    { label: 'Buka', fn: () => recentOpen(id) },
    { label: 'Hapus dari daftar', ic: 'trash', fn: () => recentDel(id) },
  ]);
}

function notesThen(step) {
  if (typeof openNotes !== 'function') return;
  Promise.resolve(openNotes()).then(() => {
    if (typeof step === 'function') step();
  }).catch((e) => console.error(e));
}

function homeGo(k) {
  if (APPS.includes(k)) openItem(k, null);
  else if (k === 'note') notesThen(null);
  else if (k === 'newnote') notesThen(() => { if (typeof nNew === 'function') nNew(); });
  else if (k === 'tpl') notesThen(() => { if (typeof nTplDlg === 'function') nTplDlg(); });
  else if (k === 'recent') {
    const row = $('#hRecentRow');
    if (row) row.scrollIntoView({ behavior: 'smooth', block: 'start' });
  } else if (k === 'home') {
    const h = $('#home');
    if (h) h.scrollTo({ top: 0 });
  } else if (k === 'open') {
    const b = $('#bOpen');
    if (b) b.click();
  }
}

function newMenu(btn) {
  menu(btn, [
    { label: 'Dokumen', fn: () => homeGo('doc') },
    { label: 'Lembar Kerja', fn: () => homeGo('sheet') },
    { label: 'Presentasi', fn: () => homeGo('deck') },
    { label: 'Catatan', fn: () => homeGo('newnote') },
    '-',
    { label: 'Dari templat catatan…', fn: () => homeGo('tpl') },
  ]);
}

function addSamples() {
  const now = Date.now();
  const made = [['deck', sampleDeck()], ['sheet', sampleSheet()], ['doc', sampleDoc()]];
  made.forEach(([a, raw], i) => {
    const data = sanitizeApp(a, raw);
    const id = uid();
    RECENT.push({ id, app: a, title: itemTitle(a, data), at: now + i, data });
    TOUCH.add(id);
  });
  RECENT.sort((x, y) => y.at - x.at);
  persist();
  renderHome();
}

function wireHome() {
  const list = $('#recent');
  if (list) {
    list.addEventListener('click', (e) => {
      const row = e.target.closest('.ritem');
      if (!row) return;
      const more = e.target.closest('[data-more]');
      if (more) recentMenu(more, row.dataset.id);
      else recentOpen(row.dataset.id);
    });
    list.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && e.target.classList && e.target.classList.contains('ritem')) {
        e.preventDefault();
        recentOpen(e.target.dataset.id);
      }
    });
  }
  const on = (sel, f) => { const el = $(sel); if (el) el.addEventListener('click', f); };
  on('#home .cards', (e) => {
    const c = e.target.closest('.card');
    if (c) homeGo(c.dataset.app === 'note' ? 'note' : c.dataset.app);
  });
  on('#hNav', (e) => {
    const b = e.target.closest('[data-h]');
    if (b) homeGo(b.dataset.h);
  });
  on('#hQuick', (e) => {
    const b = e.target.closest('[data-q]');
    if (b) homeGo(b.dataset.q === 'note' ? 'newnote' : b.dataset.q);
  });
  on('#hSample', addSamples);
  on('#bNewH', (e) => newMenu(e.currentTarget));
  on('#bHome', () => showHome());
  on('.brand', () => { if (!onHome()) showHome(); });
  const fn = $('#fname');
  if (fn) {
    fn.addEventListener('input', () => {
      if (onHome() || !S[S.app]) return;
      S[S.app].title = fn.value.slice(0, 200);
      persistSoon();
    });
  }
  // The drawing on the home view shows the product's mark.
  const logo = $('.brand .logo');
  const mark = $('.hart .lm');
  if (logo && mark && logo.src) mark.style.background = `center / cover no-repeat url("${logo.src}")`;
}
wireHome();

// The recent list's badges and dates follow the interface language.
LANG_REDRAW.push(() => { if (document.body.classList.contains('onhome')) renderRecent(); });
