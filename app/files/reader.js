// Files are parsed in a worker of their own, one per file: a file that takes long keeps the window
// answering and can be cancelled, and what a file does to the objects of the realm that parses it
// never reaches the page (the worker is dropped after its file). The page gets plain data back.

// Worker script URLs, each a promise: with the spreadsheet library (workbooks) and without it (the
// rest starts sooner without a megabyte of library to compile).
const READER_URL = { lib: null, own: null };
// The parse running now: {worker, cancel()}, or null.
let READER_NOW = null;
// The progress of the open running now (readerProgress), or null.
let READER_PROG = null;

function readerCancelled() {
  const e = new Error('dibatalkan');
  e.cancelled = true;
  return e;
}

// The next task (a message, not a timer: a page whose clock is held still still gets it).
function readerYield() {
  return new Promise((ok) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { ch.port1.close(); ok(); };
    ch.port2.postMessage(0);
  });
}

// Characters of script turned into bytes per task.
const READER_SLICE = 65536;

// The worker's script as a Blob URL, made a slice per task: the engine encodes a script text given
// to a Blob at once, and the 1.1 million characters of the workbook worker held the window 90-250 ms
// at the first open of a file. Made ahead of use once the page has started (readerWarm).
function readerURL(withLib) {
  const key = withLib ? 'lib' : 'own';
  if (!READER_URL[key]) {
    READER_URL[key] = (async () => {
      const own = document.getElementById('reader-worker');
      const lib = withLib ? __DOVIRA_VENDOR.text('lib-xlsx') : '';
      if (!own || lib === null) throw new Error('reader worker missing');
      const parts = [];
      for (const text of [lib, '\n;\n', own.textContent]) {
        for (let i = 0; i < text.length;) {
          let end = Math.min(text.length, i + READER_SLICE);
          // A pair of surrogates stays in one slice (a lone half would be written as U+FFFD).
          const last = text.charCodeAt(end - 1);
          if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
          parts.push(new Blob([text.slice(i, end)]));
          i = end;
          await readerYield();
        }
      }
      return URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
    })();
    // A failure is answered to the open that asked; the next one tries again.
    READER_URL[key].catch(() => { READER_URL[key] = null; });
  }
  return READER_URL[key];
}

// Both scripts, made while the page waits for its first file.
function readerWarm() {
  readerURL(false).then(() => readerURL(true)).catch(() => {});
}

// Runs one job of the reader worker; answers its result, or throws its error (with the user's
// reason when it has one).
async function readerRun(kind, msg, transfer) {
  const url = await readerURL(kind === 'xl');
  // Stopped while the script was being made.
  if (READER_PROG && READER_PROG.cancelled()) throw readerCancelled();
  return new Promise((resolve, reject) => {
    const w = new Worker(url);
    let done = false;
    const end = () => {
      done = true;
      w.terminate();
      if (READER_NOW && READER_NOW.worker === w) READER_NOW = null;
    };
    w.onmessage = (e) => {
      if (done) return;
      end();
      const d = e.data || {};
      if (d.ok) resolve(d.result);
      else reject(d.userMsg ? pkgFail(d.userMsg) : new Error(d.error || 'reader failed'));
    };
    w.onerror = (e) => {
      if (done) return;
      end();
      if (e && e.preventDefault) e.preventDefault();
      reject(new Error((e && e.message) || 'reader failed'));
    };
    READER_NOW = { worker: w, cancel() { if (!done) { end(); reject(readerCancelled()); } } };
    w.postMessage(Object.assign({ kind, lang: typeof LANG === 'string' ? LANG : 'id' }, msg), transfer || []);
  });
}

// Shown while an open takes longer than a second: the file's name, a moving bar and "Batal", which
// (like Escape) stops the parse. Answers {cancelled(), end()}.
const READER_SHOW_MS = 1000;

function readerProgress(name) {
  let box = null;
  let cancelled = false;
  let stop = null;
  const stopped = new Promise((ok) => { stop = ok; });
  const cancel = () => {
    cancelled = true;
    if (READER_NOW) READER_NOW.cancel();
    end();
    stop(null);
  };
  const onKey = (e) => {
    if (e.key === 'Escape' && !document.querySelector('.dlg')) {
      e.preventDefault();
      e.stopPropagation();
      cancel();
    }
  };
  const timer = setTimeout(() => {
    box = document.createElement('div');
    box.className = 'openbusy';
    box.id = 'openBusy';
    box.setAttribute('role', 'status');
    const label = document.createElement('span');
    label.innerHTML = escMarked('Membuka ' + userText(name) + '…');
    const bar = document.createElement('span');
    bar.className = 'bar';
    const btn = document.createElement('button');
    btn.className = 'btn';
    btn.type = 'button';
    btn.textContent = 'Batal';
    btn.addEventListener('mousedown', (e) => e.preventDefault());
    btn.addEventListener('click', cancel);
    box.append(label, bar, btn);
    document.body.appendChild(box);
    window.addEventListener('keydown', onKey, true);
  }, READER_SHOW_MS);
  function end() {
    clearTimeout(timer);
    window.removeEventListener('keydown', onKey, true);
    if (box) box.remove();
    box = null;
  }
  return { cancelled: () => cancelled, end, stopped, held: guardTake() };
}

// The worker scripts are made a few seconds after the page starts, in slices, so that the first
// open does not wait for them.
setTimeout(readerWarm, 3000);
