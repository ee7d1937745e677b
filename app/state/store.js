// Where the work state lives: the shell's state.json, or this browser's web storage.

const LS = 'dovira-v1';
const LS_OLD = 'tamvela-v1';

// Length of the shortest work-state text this browser refused for lack of room, or null.
let webStoreFull = null;

// No browser keeps more than 10 MiB (Chromium, counted in UTF-16 bytes; Firefox and Safari keep
// 5 MiB) for a site's web storage, so a text of more characters than that never fits: it is
// refused here without joining and copying it, which on a large workbook stalls each auto-save.
const WEB_STORE_MOST = 10 * 1024 * 1024;

function isQuotaError(e) {
  return !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);
}

function webStoreGet(key) {
  try { return localStorage.getItem(key); } catch (e) { return null; }
}

// A large text goes to the shell in pieces of about this many characters, one request each, so no
// single step of the page copies or encodes the whole text (WebKitGTK copies a request body on the
// page's main thread: a quarter of a second for a 25 MB body). With pieces of a million, now and
// then one of them held the page of a large workbook 80-90 ms; a quarter of that never did.
const SEND_PART = 1 << 18;

// The pieces of parts (strings that joined make the text), as [from part, from offset, to part,
// to offset], planned by length alone: reading a character of a part makes the engine join the
// part's own pieces first (WebKitGTK held the page a quarter of a second for a large deck's
// pictures when the plan read them all at once), so the characters at the cuts are read when each
// piece is sent (sendPiece).
function sendPlan(parts) {
  const plan = [];
  let from = [0, 0];
  let size = 0;
  for (let i = 0; i < parts.length; i++) {
    const p = parts[i];
    let at = 0;
    while (p.length - at > SEND_PART - size) {
      const cut = at + SEND_PART - size;
      plan.push([from[0], from[1], i, cut]);
      from = [i, cut];
      at = cut;
      size = 0;
    }
    size += p.length - at;
  }
  if (size > 0 || !plan.length) plan.push([from[0], from[1], parts.length - 1, parts.length ? parts[parts.length - 1].length : 0]);
  return plan;
}

// A cut inside a part that falls between the halves of a surrogate pair moves one character on.
function sendCut(parts, i, at) {
  const p = parts[i];
  if (at <= 0 || at >= p.length) return at;
  const c = p.charCodeAt(at - 1);
  return c >= 0xd800 && c <= 0xdbff ? at + 1 : at;
}

function sendPiece(parts, [p0, o0, p1, o1]) {
  if (!parts.length) return '';
  o0 = sendCut(parts, p0, o0);
  o1 = sendCut(parts, p1, o1);
  if (p0 === p1) return parts[p0].slice(o0, o1);
  const list = [parts[p0].slice(o0)];
  for (let i = p0 + 1; i < p1; i++) list.push(parts[i]);
  list.push(parts[p1].slice(0, o1));
  return list.join('');
}

// The text as the body: one request, or numbered pieces the shell joins before it saves; only the
// last piece's answer is the save's.
async function sendState(parts) {
  const plan = sendPlan(parts);
  const enc = new TextEncoder();
  if (plan.length === 1) return inv('state_save', enc.encode(sendPiece(parts, plan[0])));
  let answer = null;
  for (let i = 0; i < plan.length; i++) {
    answer = await inv('state_save', enc.encode(sendPiece(parts, plan[i])), { headers: { 'x-save-part': (i + 1) + '/' + plan.length } });
  }
  return answer;
}

// The stored work state read from its text in a worker of its own. A work state holding a long
// document is megabytes of text: decoding and parsing it on the page held the window for over a
// second at a start of the program (WebKitGTK on a busy machine); the worker hands back the value
// itself, which the page takes in a fraction of that. Where no worker can be made the text is read
// here. A text that does not parse rejects with the parser's message, as JSON.parse throws it.
const STATE_PARSE_SRC = 'onmessage = (e) => { let r; try { const d = e.data;'
  + ' r = { ok: true, value: JSON.parse(typeof d === "string" ? d : new TextDecoder().decode(d)) };'
  + ' } catch (err) { r = { ok: false, error: String(err && err.message || err) }; } postMessage(r); };';
let stateParseURL = null;

function stateParse(data) {
  const here = () => JSON.parse(typeof data === 'string' ? data : new TextDecoder().decode(data));
  let w;
  try {
    if (!stateParseURL) stateParseURL = URL.createObjectURL(new Blob([STATE_PARSE_SRC], { type: 'text/javascript' }));
    w = new Worker(stateParseURL);
  } catch (e) {
    return Promise.resolve().then(here);
  }
  return new Promise((resolve, reject) => {
    w.onmessage = (e) => {
      w.terminate();
      const d = e.data || {};
      if (d.ok) resolve(d.value);
      else reject(new SyntaxError(String(d.error)));
    };
    w.onerror = (e) => {
      if (e && e.preventDefault) e.preventDefault();
      w.terminate();
      // A worker that could not start reads nothing: the text is read here instead.
      try { resolve(here()); } catch (err) { reject(err); }
    };
    // Copied, not handed over: the text stays here for the fallback.
    w.postMessage(data);
  });
}

const Store = {
  // The shell answers the text as bytes (an older shell as a string); both are read by stateParse.
  async load() {
    if (SHELL) {
      const got = await inv('state_load', { raw: true });
      if (got === null || got === undefined) return null;
      return stateParse(got instanceof Uint8Array || typeof got === 'string' ? got : String(got));
    }
    const text = webStoreGet(LS) ?? webStoreGet(LS_OLD);
    return text === null ? null : JSON.parse(text);
  },
  // parts: strings that joined make the text (saveParts).
  save(parts) {
    // A shell that takes the text as the body is spared one more quoting of the whole text here
    // and a parse of the wrapper there.
    if (SHELL && RAWSAVE) return sendState(parts);
    if (SHELL) return inv('state_save', { data: parts.join('') });
    // A text at least as long as one the browser refused is not offered again (it would only fail
    // once more after copying megabytes); the stored state stays the last one that fitted.
    const length = parts.reduce((n, p) => n + p.length, 0);
    if (length > WEB_STORE_MOST || (webStoreFull !== null && length >= webStoreFull)) {
      throw new DOMException('Penyimpanan browser penuh', 'QuotaExceededError');
    }
    const text = parts.join('');
    // Written at once, so a save started while the page unloads still lands.
    try {
      localStorage.setItem(LS, text);
    } catch (e) {
      if (isQuotaError(e)) webStoreFull = text.length;
      throw e;
    }
    webStoreFull = null;
    return Promise.resolve(null);
  },
  async backup(text, tag) {
    if (SHELL) return inv('state_backup', { data: text, tag });
    try { localStorage.setItem(LS + '-cadangan-' + tag, text); } catch (e) { /* best effort */ }
    return null;
  },
};
