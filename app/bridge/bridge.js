// The page's one view of where it runs: inside a shell window (the injected __SHELL__) or in a plain
// browser. Everything else asks SHELL / MULTI instead of probing the bridge itself.

const SHELL = (() => {
  try {
    const b = window.__SHELL__;
    return b && b.core && typeof b.core.invoke === 'function' ? b : null;
  } catch (e) {
    return null;
  }
})();

function inv(command, args, options) {
  return SHELL.core.invoke(command, args, options);
}

// An embedding host may lend its downloads service; without one the browser downloads.
let DL = null;
try {
  if (!SHELL && typeof window.use === 'function') {
    Promise.resolve(window.use('downloads')).then((d) => { DL = d || null; }, () => { DL = null; });
  }
} catch (e) {
  DL = null;
}

const WINL = (() => {
  try {
    const w = SHELL && SHELL.window;
    const cur = w && typeof w.getCurrent === 'function' ? w.getCurrent() : null;
    const label = cur && cur.label !== undefined ? cur.label : w && w.label;
    return typeof label === 'string' && label ? label : 'main';
  } catch (e) {
    return 'main';
  }
})();

const STICKY_ID = (() => {
  const m = /^sticky-([A-Za-z0-9_-]{1,40})$/.exec(WINL);
  return m ? m[1] : null;
})();

// Filled from app_info during start-up; single-window behaviour until then.
let MULTI = false;
let OPENDOC = false;
let MOBILE = false;
let RAWSAVE = false;
let FEATURES = [];

function shownPath(path, name) {
  return String(path).startsWith('content:') ? name : path;
}

// The window handle for title, show, hide and the close hook; null in a browser.
function shellWin() {
  try {
    return SHELL && SHELL.window && typeof SHELL.window.getCurrent === 'function' ? SHELL.window.getCurrent() : null;
  } catch (e) {
    return null;
  }
}

// Ids open here: each app's shown item, then every tab, each id once.
function curIds() {
  const out = [];
  const add = (id) => { if (id !== null && id !== undefined && !out.includes(id)) out.push(id); };
  const cur = typeof CUR === 'object' && CUR ? CUR : {};
  const open = typeof OPEN === 'object' && OPEN ? OPEN : {};
  for (const a of ['doc', 'sheet', 'deck']) add(cur[a]);
  for (const a of ['doc', 'sheet', 'deck']) for (const id of (Array.isArray(open[a]) ? open[a] : [])) add(id);
  return out;
}

function claimNow() {
  if (!MULTI) return;
  try {
    Promise.resolve(inv('claim', { ids: curIds() })).catch(() => {});
  } catch (e) { /* ownership is advisory */ }
}

async function newWindow() {
  if (!MULTI) {
    toast('Jendela baru hanya tersedia di aplikasi desktop terbaru');
    return;
  }
  try {
    await inv('new_window');
  } catch (e) {
    toast('Jendela baru gagal dibuka: ' + errText(e));
  }
}

// The page's own words for the system errors a user meets most, by error number.
const OS_ERROR_WORDS = {
  28: 'Ruang penyimpanan penuh', 122: 'Ruang penyimpanan penuh',
  13: 'Tidak ada izin', 1: 'Tidak ada izin',
  2: 'Berkas atau folder tidak ditemukan', 20: 'Berkas atau folder tidak ditemukan',
  30: 'Penyimpanan hanya bisa dibaca',
};

// The message of a rejection: the shell rejects with text, the page's own code with Error objects.
// A system error the shell passes on ("… (os error 28)", in the system's language) gets the page's
// own words before it, so the interface's language tells what happened.
function errText(e) {
  const text = e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e);
  const m = /(^|: )([^:]*\(os error (\d+)\))\s*$/.exec(text);
  const own = m && OS_ERROR_WORDS[Number(m[3])];
  if (!own) return text;
  return text.slice(0, m.index + m[1].length) + own + ' — ' + m[2];
}
