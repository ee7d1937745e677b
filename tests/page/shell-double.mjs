// A test double of the shell's bridge object (__SHELL__), following the contract written at the top
// of shell/gtk/bridge.js. Install it before the page's scripts:
//
//   import { shellDouble } from './shell-double.mjs';
//   const page = await openPage(browser, url, shellDouble({ label: 'main', answers: { app_info: {...} } }));
//
// Options (all JSON):
//   label     the window label (default "main")
//   answers   command -> answer: a JSON value, or { reject: text }, or { value, delay: ms }
//   state     initial text of the stored work state (state_load answers it, as bytes when asked raw; a
//             plain state_save replaces it)
//   features  app_info features (default ["multiwin", "notes", "opendoc", "rawsave"])
//   notes     the notes store's notes (default []), as notes_load answers them
//   notesCfg  the notes store's settings (default {})
//   notesFail when set, every write of the notes store fails with "Catatan tidak bisa disimpan: " and it
//   autostart the login-autostart switch (default false)
//   persistNotes  keep the notes store across reloads of the page (in sessionStorage)
//   files     path -> text: what read_open_file answers (as UTF-8 bytes); other paths are refused
//
// In the page, window.__SHELL_DOUBLE__ offers:
//   calls                 every call: { cmd, args, headers, bytes, t } (raw bodies: bytes as a number array)
//   callsOf(cmd)          the calls of one command
//   on(cmd, fn)           answer cmd with fn(args, options) (may return a promise; a throw rejects)
//   answer(cmd, value)    answer cmd with a value from now on ({ reject: text } rejects)
//   hold(cmd)             keep answers of cmd pending until release(cmd) (for single-flight tests)
//   release(cmd)          answer every held call of cmd
//   emit(name, payload)   deliver a shell event to the page's listeners
//   requestClose()        run the close sequence as the shell does; resolves { prevented, destroyed }
//   state, backups        the stored work-state text and the backups written ({ tag, data })
//   win                   window operations seen ("show", "hide", "destroy", "set_title:…", …)
//   notes, notesCfg       the notes store (note_put, note_del and notes_cfg change them as the shell does,
//                         with its limits and texts, and emit "notes-changed" with this window as `from`)
//   notesSaves            how many times the notes store was written
export function shellDouble(options = {}) {
  return { init: installShellDouble, initArg: JSON.parse(JSON.stringify(options)) };
}

export function installShellDouble(opts) {
  opts = opts || {};
  const label = opts.label || 'main';
  const features = opts.features || ['multiwin', 'notes', 'opendoc', 'rawsave'];
  const D = {
    calls: [], win: [], backups: [], state: opts.state === undefined ? null : opts.state,
    handlers: {}, held: {}, holding: new Set(), listeners: new Map(), closeHandlers: new Set(),
    notes: opts.notes ? JSON.parse(JSON.stringify(opts.notes)) : [],
    notesCfg: opts.notesCfg ? JSON.parse(JSON.stringify(opts.notesCfg)) : {},
    notesFail: opts.notesFail || null, notesSaves: 0, autostart: !!opts.autostart,
  };
  // The shell's notes store: its id rule, limits, texts, the sticky-state merge and the event.
  const NOTE_ID = /^[A-Za-z0-9_-]{1,40}$/;
  const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const noteId = (n) => (isObj(n) && typeof n.id === 'string' ? n.id : '');
  const KEEP = '__shell_double_notes';
  if (opts.persistNotes) {
    try {
      const kept = JSON.parse(sessionStorage.getItem(KEEP) || 'null');
      if (kept) { D.notes = kept.notes; D.notesCfg = kept.cfg; }
    } catch (e) { /* start empty */ }
  }
  const notesSave = () => {
    if (D.notesFail) throw 'Catatan tidak bisa disimpan: ' + D.notesFail;
    D.notesSaves++;
    if (opts.persistNotes) sessionStorage.setItem(KEEP, JSON.stringify({ notes: D.notes, cfg: D.notesCfg }));
  };
  const notesEmit = (note, del) => {
    setTimeout(() => D.emit('notes-changed', { from: label, note: note === undefined ? null : note, del: del === undefined ? null : del }), 0);
  };
  const argOf = (a, key, cmd) => {
    if (!a || !(key in a)) throw 'invalid args `' + key + '` for command `' + cmd + '`: missing';
    return a[key];
  };
  const fixed = Object.assign({}, opts.answers || {});
  const defaults = {
    app_info: () => ({ can_rollback: false, content_version: '2.6.0', features, just_updated: false, os: 'linux', shell_version: '1.0.0' }),
    // With { raw: true } the text comes as UTF-8 bytes, as the shell answers it.
    state_load: (a) => (a && a.raw === true && typeof D.state === 'string' ? new TextEncoder().encode(D.state) : D.state),
    // The text as the raw body (UTF-8) or as { data }.
    state_save: (a, options) => {
      let data;
      if (Array.isArray(a)) {
        // A large text comes in pieces "I/N", joined in order before it is read.
        const part = /^([1-9]\d*)\/([1-9]\d*)$/.exec((options.headers || {})['x-save-part'] || '');
        const bytes = new Uint8Array(a);
        if (part) {
          const [i, n] = [Number(part[1]), Number(part[2])];
          if (i === 1) D.pieces = { n, next: 1, bytes: [] };
          if (!D.pieces || D.pieces.n !== n || D.pieces.next !== i || i > n) { D.pieces = null; throw 'Data tidak valid'; }
          D.pieces.bytes.push(bytes);
          D.pieces.next++;
          if (i < n) return null;
          const list = D.pieces.bytes;
          D.pieces = null;
          const whole = new Uint8Array(list.reduce((k, b) => k + b.length, 0));
          list.reduce((at, b) => { whole.set(b, at); return at + b.length; }, 0);
          try { data = new TextDecoder('utf-8', { fatal: true }).decode(whole); } catch (e) { throw 'Data tidak valid'; }
        } else {
          try { data = new TextDecoder('utf-8', { fatal: true }).decode(bytes); } catch (e) { throw 'Data tidak valid'; }
        }
      } else if (!a || typeof a.data !== 'string') {
        throw 'invalid args `data` for command `state_save`: missing';
      } else {
        data = a.data;
      }
      try { JSON.parse(data); } catch (e) { throw 'Data tidak valid'; }
      if (!JSON.parse(data).delta) D.state = data;
      return null;
    },
    state_backup: (a) => { D.backups.push({ tag: a.tag, data: a.data }); return null; },
    settings_load: () => null,
    settings_save: () => null,
    claim: () => null,
    claim_owner: () => null,
    keep_running: () => false,
    quit_cancel: () => null,
    take_open_files: () => [],
    read_open_file: (a) => {
      const files = opts.files || {};
      if (!a || !Object.prototype.hasOwnProperty.call(files, a.path)) throw 'No such file or directory (os error 2)';
      return new TextEncoder().encode(files[a.path]);
    },
    // With an id (a sticky-note window asking for its own note), that note alone.
    notes_load: (a) => ({ cfg: D.notesCfg, notes: isObj(a) && a.id !== undefined ? D.notes.filter((n) => noteId(n) === a.id).slice(0, 1) : D.notes,
      now: Date.now() }),
    note_put: (a) => {
      const note = copy(argOf(a, 'note', 'note_put'));
      if (!isObj(note) || !NOTE_ID.test(noteId(note))) throw 'Catatan tidak valid';
      const i = D.notes.findIndex((n) => noteId(n) === note.id);
      const stored = i >= 0 ? D.notes[i] : null;
      if (stored && isObj(stored.st)) {
        const st = copy(stored.st);
        const inc = isObj(note.st) ? note.st : {};
        if (inc.open !== undefined && inc.open !== null) st.open = inc.open;
        if (inc.top !== undefined && inc.top !== null) st.top = inc.top;
        note.st = st;
      }
      if (new TextEncoder().encode(JSON.stringify(note)).length > 8388608) throw 'Catatan terlalu besar (gambar terlalu banyak)';
      if (i < 0 && D.notes.length >= 5000) throw 'Jumlah catatan sudah maksimum';
      const before = D.notes.slice();
      if (i >= 0) D.notes[i] = note; else D.notes.push(note);
      try { notesSave(); } catch (e) { D.notes = before; throw e; }
      if (typeof note.del === 'number' && note.del > 0) D.win.push('close:sticky-' + note.id);
      notesEmit(copy(note), null);
      return null;
    },
    note_del: (a) => {
      const id = argOf(a, 'id', 'note_del');
      if (typeof id !== 'string') throw 'invalid args `id` for command `note_del`: expected a string';
      const before = D.notes;
      D.notes = D.notes.filter((n) => noteId(n) !== id);
      try { notesSave(); } catch (e) { D.notes = before; throw e; }
      D.win.push('close:sticky-' + id);
      notesEmit(null, id);
      return null;
    },
    notes_cfg: (a) => {
      const cfg = copy(argOf(a, 'cfg', 'notes_cfg'));
      if (!isObj(cfg)) throw 'Pengaturan tidak valid';
      const before = D.notesCfg;
      D.notesCfg = cfg;
      try { notesSave(); } catch (e) { D.notesCfg = before; throw e; }
      return null;
    },
    alarms_pending: () => ({ ringing: [], missed: [] }),
    alarm_stop: () => null,
    sticky_open: (a) => { D.win.push('sticky_open:' + argOf(a, 'id', 'sticky_open')); return null; },
    sticky_close: (a) => { D.win.push('sticky_close:' + argOf(a, 'id', 'sticky_close')); return null; },
    note_show: () => null,
    'plugin:opener|open_url': () => null,
    autostart_get: () => D.autostart,
    autostart_set: (a) => { D.autostart = !!argOf(a, 'on', 'autostart_set'); return null; },
    bundle_ok: () => true,
    new_window: () => null,
    save_file: () => null,
    save_to: (bytes, o) => decodeURIComponent(((o && o.headers) || {})['x-path'] || ''),
  };
  const pick = (cmd) => {
    if (D.handlers[cmd]) return D.handlers[cmd];
    if (Object.prototype.hasOwnProperty.call(fixed, cmd)) {
      const v = fixed[cmd];
      return async () => {
        if (v && typeof v === 'object' && !Array.isArray(v) && 'reject' in v) throw v.reject;
        if (v && typeof v === 'object' && !Array.isArray(v) && 'delay' in v) {
          await new Promise((ok) => setTimeout(ok, v.delay));
          return v.value === undefined ? null : v.value;
        }
        return v;
      };
    }
    return defaults[cmd] || null;
  };
  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

  async function invoke(command, args, options) {
    const cmd = String(command);
    const raw = args instanceof Uint8Array || args instanceof ArrayBuffer;
    const rec = { cmd, t: Date.now() };
    if (raw) {
      rec.bytes = Array.from(args instanceof Uint8Array ? args : new Uint8Array(args));
      rec.headers = {};
      const h = (options && options.headers) || {};
      for (const k of Object.keys(h)) rec.headers[k.toLowerCase()] = String(h[k]);
      // A state text sent as the body reads like one sent as { data } (rec.raw tells them apart);
      // a piece of a text sent in pieces has { part: "I/N" } instead (the joined text is D.state).
      if (cmd === 'state_save') {
        rec.raw = true;
        const part = rec.headers['x-save-part'];
        rec.args = part ? { part } : { data: new TextDecoder().decode(new Uint8Array(rec.bytes)) };
      }
    } else {
      rec.args = copy(args === undefined || args === null ? {} : args);
    }
    D.calls.push(rec);
    const h = pick(cmd);
    if (!h) throw 'Command ' + cmd + ' not found';
    if (D.holding.has(cmd)) {
      await new Promise((ok) => { (D.held[cmd] = D.held[cmd] || []).push(ok); });
    }
    const v = await h(raw ? rec.bytes : rec.args, options || {});
    if (v instanceof Uint8Array) return new Uint8Array(v);
    return v === undefined ? null : copy(v);
  }

  const winOp = (op) => () => { D.win.push(op); D.calls.push({ cmd: 'plugin:window|' + op, args: {}, t: Date.now() }); return Promise.resolve(null); };
  const handle = Object.freeze({
    label,
    setTitle: (t) => { D.win.push('set_title:' + String(t)); return Promise.resolve(null); },
    show: winOp('show'),
    hide: winOp('hide'),
    destroy: winOp('destroy'),
    startDragging: winOp('start_dragging'),
    startResizeDragging: winOp('start_resize_dragging'),
    setAlwaysOnTop: (on) => { D.win.push('set_always_on_top:' + !!on); return Promise.resolve(null); },
    onCloseRequested(handler) {
      D.closeHandlers.add(handler);
      return Promise.resolve(() => D.closeHandlers.delete(handler));
    },
  });

  D.callsOf = (cmd) => D.calls.filter((c) => c.cmd === cmd);
  D.on = (cmd, fn) => { D.handlers[cmd] = fn; };
  D.answer = (cmd, v) => { delete D.handlers[cmd]; fixed[cmd] = v; };
  D.hold = (cmd) => { D.holding.add(cmd); };
  D.release = (cmd) => {
    D.holding.delete(cmd);
    const list = D.held[cmd] || [];
    D.held[cmd] = [];
    list.forEach((ok) => ok());
  };
  D.emit = (name, payload) => {
    for (const h of [...(D.listeners.get(name) || [])]) {
      try { h({ event: name, payload }); } catch (e) { console.error(e); }
    }
  };
  D.requestClose = async () => {
    let prevented = false;
    const ev = { preventDefault() { prevented = true; }, get defaultPrevented() { return prevented; } };
    for (const h of [...D.closeHandlers]) {
      try { await h(ev); } catch (e) { console.error(e); }
    }
    if (!prevented) await handle.destroy();
    return { prevented, destroyed: !prevented };
  };

  Object.defineProperty(window, '__SHELL_DOUBLE__', { value: D, enumerable: false });
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: (c, a, o) => invoke(c, a, o) }),
      event: Object.freeze({
        listen(name, handler) {
          if (!D.listeners.has(name)) D.listeners.set(name, new Set());
          D.listeners.get(name).add(handler);
          return Promise.resolve(() => D.listeners.get(name).delete(handler));
        },
      }),
      window: Object.freeze({ label, getCurrent: () => handle }),
      opener: Object.freeze({
        openUrl: (url) => (/^(https?:|mailto:|tel:)/i.test(String(url))
          ? invoke('plugin:opener|open_url', { url: String(url) })
          : Promise.reject('Ditolak: alamat tidak diizinkan')),
      }),
    }),
    enumerable: false,
  });
}

// Stand-ins for the work-item names of the tabs code (CUR, OPEN, DIRTY, UNSAVED, ORIG, TABS,
// isBlank, itemTitle, markClean), defined as window properties before the page runs: when the page
// declares the real ones they take precedence, so tests written against these keep working.
export function installItemStandIns() {
  window.CUR = { doc: null, sheet: null, deck: null };
  window.OPEN = { doc: [], sheet: [], deck: [] };
  window.DIRTY = { doc: false, sheet: false, deck: false };
  window.UNSAVED = { doc: false, sheet: false, deck: false };
  window.ORIG = { doc: null, sheet: null, deck: null };
  window.TABS = {};
  const text = (h) => String(h || '').replace(/<[^>]*>/g, ' ').replace(/&nbsp;/g, ' ').replace(/\s+/g, ' ').trim();
  window.isBlank = (a, d) => !d || (a === 'doc' && !text(d.html) && !/<(img|table|hr)\b/i.test(String(d.html || '')));
  window.itemTitle = (a, d) => (d && String(d.title || '').trim()) || (a === 'doc' && text(d && d.html).slice(0, 60)) || 'Dokumen tanpa judul';
  window.markClean = (a) => { UNSAVED[a] = false; ORIG[a] = JSON.parse(JSON.stringify(S[a])); };
  // Puts a document into the word processor the way the editor holds it (page markup and record).
  window.__setDoc = (html, title = '') => {
    S.doc = { title, html };
    const p = document.getElementById('page');
    if (p) p.innerHTML = html;
  };
}

// One init script for openPage: optional web storage seed, item stand-ins, optional shell double.
//   pageSetup({ shell: {...shellDouble options} | null, items: true, storage: { key: text } })
export function pageSetup({ shell = null, items = true, storage = null } = {}) {
  const parts = [];
  if (storage) {
    parts.push(`(() => { if (sessionStorage.getItem('__seeded')) return; sessionStorage.setItem('__seeded', '1');
      const s = ${JSON.stringify(storage)}; for (const k of Object.keys(s)) localStorage.setItem(k, s[k]); })();`);
  }
  if (items) parts.push(`(${installItemStandIns})();`);
  if (shell) parts.push(`(${installShellDouble})(${JSON.stringify(shell)});`);
  return { init: parts.join('\n') };
}

// Shows a document item in the word processor, as opening it would (page: a playwright page set up
// with pageSetup).
export function showDoc(page, id, html, title = '') {
  return page.evaluate(([id, html, title]) => {
    __setDoc(html, title);
    CUR.doc = id;
    if (!OPEN.doc.includes(id)) OPEN.doc.push(id);
    document.body.classList.remove('onhome');
    S.app = 'doc';
  }, [id, html, title]);
}
