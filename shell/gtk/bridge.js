// The bridge the shell injects, before any page script, into the top frame of every page of its own
// origin (dovira://localhost/). Frames, data: pages and other origins never get it, and the channel
// refuses any call that does not carry this run's key, which only this script knows.
//
// Contract (the page's bridge client and its test double follow exactly this):
//
//   window.__SHELL__.core.invoke(command, args = {}, options = {}) -> Promise
//     args is a plain object (sent as JSON) or, for a raw body, a Uint8Array / ArrayBuffer with
//     options.headers holding the percent-encoded "x-filename" or "x-path".
//     (save_file and save_to also accept the bytes as a plain array of numbers, sent as JSON.)
//     state_save also takes the state text itself as a raw body (UTF-8; app_info lists "rawsave"),
//     a large one in pieces each with the header "x-save-part: I/N" (I from 1 to N, in order): the
//     pieces before the last answer null at once, the last answers for the save, and a piece out of
//     order is refused with "Data tidak valid" and drops the pieces gathered so far.
//     state_load answers the stored text (a string, or null when there is none); with { raw: true }
//     it answers the text as UTF-8 bytes instead (still null when there is none).
//     Resolves with the answer: a JSON value (null when the command has no result) or, for raw
//     bytes (read_open_file, state_load with raw), a Uint8Array. Rejects with the shell's message text (a string).
//     Unknown commands reject with "Command NAME not found"; commands this shell does not offer
//     yet with "Perintah NAME belum tersedia"; bad arguments with
//     "invalid args `KEY` for command `NAME`: REASON"; system errors end in "(os error N)".
//     Nine commands answer later from a worker (save_file, save_to, pick_open_file, new_window,
//     sticky_open, note_show, update_check, update_download, shell_update_install); the others
//     answer at once. Calls from anything but this script (frames, other origins, a wrong key) are
//     refused with "Ditolak: panggilan bukan dari halaman Dovira", and answers are readable only
//     by the shell's own origin.
//
//   window.__SHELL__.event.listen(name, handler) -> Promise<unlisten()>
//     handler({ event: name, payload }) for every shell event of that name: "notes-changed",
//     "alarm", "alarm-stop", "open-notes" (payload is the event's JSON value).
//
//   Notes commands (all answer at once):
//     notes_load                 -> { cfg, notes, now }  (now: the shell's clock in ms)
//     note_put { note }          -> null; the stored sticky state keeps its x, y, w, h (only
//                                   st.open and st.top are taken from the page)
//     note_del { id }            -> null (an unknown id also succeeds)
//     notes_cfg { cfg }          -> null; cfg is stored whole (an object)
//     alarms_pending             -> { missed: [ids], ringing: [ids] }  (missed is emptied)
//     alarm_stop { id }          -> null, and "alarm-stop" goes to every window
//     keep_running               -> bool: the closing window should hide instead of closing (false
//                                   without a tray to come back from: no indicator library or no
//                                   status-notifier host)
//     quit_cancel                -> null
//   Sticky notes (the window of a note is labelled "sticky-" + its id):
//     sticky_open { id }         -> null, later: opens the note's window (st.open true) or brings it
//                                   forward; "Catatan tidak valid", "Catatan tidak ditemukan"
//     sticky_close { id }        -> null: st.open false, written, the window destroyed;
//                                   "Catatan tidak bisa disimpan: REASON" leaves it open
//     note_show { id }           -> null, later: the front document window comes forward and hears
//                                   "open-notes" { id, to }
//     Refusals: "Catatan tidak valid" (not an object, bad id: 1-40 of A-Z a-z 0-9 - _),
//     "Catatan terlalu besar (gambar terlalu banyak)" (compact JSON over 8 MiB),
//     "Jumlah catatan sudah maksimum" (a new note beyond 5000), "Pengaturan tidak valid",
//     "Catatan tidak bisa disimpan: REASON" (the change stays and is written later).
//   Event payloads: "notes-changed" { from, note, del } (from: the label of the window whose
//     command made the change, "" for the shell; note: the note as stored or null; del: the
//     deleted id or null); "alarm" { id, to } (to: the window that rings it); "alarm-stop" { id };
//     "open-notes" { id?, to } (the window named in to opens its notes tool, on the note when given).
//
//   window.__SHELL__.window.label                 this window's label, readable at page start
//   window.__SHELL__.window.getCurrent()          -> the window handle below (same label)
//     .setTitle(text)            .show()          .hide()          .destroy()
//     .startDragging()           .startResizeDragging()  (from the south-east corner)
//     .setAlwaysOnTop(bool)
//     .onCloseRequested(handler) -> Promise<unlisten()>: handler(event) runs when the user asks to
//        close the window, once the keys typed before the request have reached the page; unless it
//        calls event.preventDefault() (it may be async: the shell waits for its promise), the window
//        is destroyed afterwards. Without a handler the window closes.
//     Every operation returns a Promise; the shell refuses operations outside its permission set.
//
//   window.print()  prints the view through the shell on the paper of the page's last @page rule
//     (its size and margin), with the system print dialog, or straight to the PDF file named by
//     DOVIRA_PRINT_TO_FILE; the page's title names the job and the proposed PDF file; the page
//     hears "afterprint" when printing ends.
//
//   window.__SHELL__.opener.openUrl(url) -> Promise
//     hands http:, https:, mailto: and tel: addresses to the desktop; anything else is refused.
(() => {
  'use strict';
  const KEY = @KEY@;
  const LABEL = @LABEL@;
  const ORIGIN = 'dovira://localhost';
  if (window.top !== window || location.origin !== ORIGIN || window.__SHELL__) return;

  async function call(command, args, options) {
    const headers = { 'x-dovira-key': KEY };
    let body;
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      body = args;
      headers['content-type'] = 'application/octet-stream';
      const extra = (options && options.headers) || {};
      for (const k of Object.keys(extra)) headers[k.toLowerCase()] = String(extra[k]);
    } else {
      body = JSON.stringify(args === undefined || args === null ? {} : args);
      headers['content-type'] = 'application/json';
    }
    let res;
    try {
      res = await fetch(ORIGIN + '/__ipc/' + encodeURIComponent(command), { method: 'POST', headers, body });
    } catch (e) {
      throw 'Saluran ke aplikasi terputus: ' + (e && e.message ? e.message : e);
    }
    const type = res.headers.get('content-type') || '';
    if (type.startsWith('application/octet-stream')) {
      const bytes = new Uint8Array(await res.arrayBuffer());
      if (res.ok) return bytes;
      throw new TextDecoder().decode(bytes);
    }
    const text = await res.text();
    let value = null;
    if (text !== '') {
      try { value = JSON.parse(text); } catch (e) { value = text; }
    }
    if (!res.ok) throw typeof value === 'string' ? value : JSON.stringify(value);
    return value;
  }

  const listeners = new Map(); // event name -> Set of handlers
  function listen(name, handler) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    const set = listeners.get(name);
    set.add(handler);
    return Promise.resolve(() => set.delete(handler));
  }
  // Called by the shell (evaluate_javascript) to deliver an event.
  function emit(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const h of [...set]) {
      try { h({ event: name, payload }); } catch (e) { console.error(e); }
    }
  }

  // Key presses this page has taken. The engine hands keys over one at a time while a close request
  // comes at once, so the shell names how many keys it has handed over and the close waits for them:
  // letters typed just before Alt+F4 reach the page before its close handlers run.
  let keysTaken = 0;
  const keyWaiters = new Set();
  window.addEventListener('keydown', (e) => {
    if (!e.isTrusted) return;
    keysTaken++;
    for (const w of [...keyWaiters]) w();
  }, true);
  function keysArrived(count) {
    if (!(count > keysTaken)) return Promise.resolve();
    return new Promise((done) => {
      let timer = 0;
      const end = () => { clearTimeout(timer); keyWaiters.delete(waiter); done(); };
      // A key the page never hears holds the close only while no other key comes for 3 s.
      const arm = () => { clearTimeout(timer); timer = setTimeout(end, 3000); };
      // The last key's own work (its text, its input event) runs in the same task: the close goes on after it.
      const waiter = () => { if (keysTaken >= count) { keyWaiters.delete(waiter); setTimeout(end, 0); } else arm(); };
      keyWaiters.add(waiter);
      arm();
    });
  }

  const closeHandlers = new Set();
  // Called by the shell when the user asks to close this window and a close handler is set, with the
  // number of keys the shell has handed to the page by then.
  async function closeRequested(keys) {
    await keysArrived(Number(keys) || 0);
    let prevented = false;
    const ev = { preventDefault() { prevented = true; }, get defaultPrevented() { return prevented; } };
    for (const h of [...closeHandlers]) {
      try { await h(ev); } catch (e) { console.error(e); }
    }
    if (!prevented) await win('destroy');
  }

  const win = (op, args) => call('plugin:window|' + op, args || {});
  const handle = Object.freeze({
    label: LABEL,
    setTitle: (title) => win('set_title', { title: String(title) }),
    show: () => win('show'),
    hide: () => win('hide'),
    destroy: () => win('destroy'),
    startDragging: () => win('start_dragging'),
    startResizeDragging: () => win('start_resize_dragging', { direction: 'SouthEast' }),
    setAlwaysOnTop: (on) => win('set_always_on_top', { on: !!on }),
    onCloseRequested(handler) {
      closeHandlers.add(handler);
      win('close_hook', { on: true }).catch(() => {});
      return Promise.resolve(() => {
        closeHandlers.delete(handler);
        if (!closeHandlers.size) win('close_hook', { on: false }).catch(() => {});
      });
    },
  });

  // Printing goes to the shell, which gives the printer the paper of the page's last @page rule.
  // (A view driven by automation ignores the engine's own window.print().)
  function pageRule() {
    const out = { size: '', margin: '' };
    const styles = document.querySelectorAll('style');
    for (let i = styles.length - 1; i >= 0 && !out.size; i--) {
      const m = /@page\s*\{([^}]*)\}/i.exec(styles[i].textContent || '');
      if (!m) continue;
      const size = /(?:^|;)\s*size\s*:\s*([^;]*)/i.exec(m[1]);
      const margin = /(?:^|;)\s*margin\s*:\s*([^;]*)/i.exec(m[1]);
      out.size = size ? size[1].trim() : '';
      out.margin = margin ? margin[1].trim() : '';
    }
    return out;
  }
  const printHandler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.doviraPrint;
  if (printHandler) {
    Object.defineProperty(window, 'print', {
      value: function print() { printHandler.postMessage(JSON.stringify({ ...pageRule(), title: String(document.title) })); },
      writable: false,
      configurable: false,
    });
  }

  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: (command, args, options) => call(String(command), args, options) }),
      event: Object.freeze({ listen }),
      window: Object.freeze({ label: LABEL, getCurrent: () => handle }),
      opener: Object.freeze({ openUrl: (url) => call('plugin:opener|open_url', { url: String(url) }) }),
      __emit: emit,
      __closeRequested: closeRequested,
    }),
    enumerable: false,
  });
})();
