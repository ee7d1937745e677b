// Picture store of the slide editor. Each distinct picture is kept once: deck elements share the
// one string, undo steps carry a short reference instead of the data, and the stage and
// thumbnails show it through one blob URL so the browser decodes it once. Entries live as long as
// the page: undo histories of background tabs may still refer to them.

const PIC_RE = /^data:image\/(png|jpe?g|gif|webp|svg\+xml|bmp);base64,[A-Za-z0-9+/]*={0,2}$/i;
const PIC_REF = 'dvpic:';
const PICS = { byData: new Map(), byRef: new Map(), urls: new Map(), n: 0 };

// The canonical copy of a picture source, or null when it is not an accepted data URL.
function picIntern(src) {
  if (typeof src !== 'string') return null;
  if (src.startsWith(PIC_REF)) return PICS.byRef.get(src) || null;
  const known = PICS.byData.get(src);
  if (known) return PICS.byRef.get(known);
  if (!PIC_RE.test(src)) return null;
  const ref = PIC_REF + (++PICS.n);
  PICS.byData.set(src, ref);
  PICS.byRef.set(ref, src);
  return src;
}

function picRef(src) {
  return PICS.byData.get(src) || (picIntern(src) ? PICS.byData.get(src) : null);
}

// The bytes of base64 text (checked by PIC_RE): by the engine's own decoder where there is one (a
// large picture in a few milliseconds), else through atob.
function picBytes(b64) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(b64);
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

// A URL to show the picture with; falls back to the data URL when blobs are unavailable.
function picURL(src) {
  const ref = picRef(src);
  if (!ref) return '';
  let u = PICS.urls.get(ref);
  if (!u) {
    try {
      const comma = src.indexOf(',');
      u = URL.createObjectURL(new Blob([picBytes(src.slice(comma + 1))], { type: src.slice(5, src.indexOf(';')) }));
    } catch {
      u = src;
    }
    PICS.urls.set(ref, u);
  }
  return u;
}

// Gives a picture whose bytes are at hand (a file's reader had them) its URL at once, so showing it
// first does not decode its data URL again.
function picPrime(src, bytes, type) {
  const ref = picRef(src);
  if (!ref || PICS.urls.has(ref)) return;
  try {
    PICS.urls.set(ref, URL.createObjectURL(new Blob([bytes], { type })));
  } catch {
    // Made from the data URL when it is first shown.
  }
}

// A slide with picture sources replaced by references (for undo steps and change checks).
function slideRefs(s) {
  if (!s.els.some((e) => e.t === 'img')) return s;
  return Object.assign({}, s, { els: s.els.map((e) => (e.t === 'img' ? Object.assign({}, e, { src: picRef(e.src) || '' }) : e)) });
}

// Puts the picture data back into a deck restored from a snapshot.
function deckHydrate(d) {
  if (!d || !Array.isArray(d.slides)) return d;
  for (const s of d.slides) {
    for (const e of s.els || []) if (e.t === 'img' && typeof e.src === 'string' && e.src.startsWith(PIC_REF)) {
      e.src = PICS.byRef.get(e.src) || e.src;
    }
  }
  return d;
}

// A copy of a deck made ahead, in a task of its own, for the next copy of that deck: {d, copy}.
let DECK_COPY_AHEAD = null;

// The opener copies the deck it is about to show (the copy it keeps as the deck's saved content)
// before showing it, so showing a long deck and copying it do not hold the window in one task. The
// copy serves only the task that shows the deck (nothing can change the deck in between).
function deckCopyAhead(d) {
  DECK_COPY_AHEAD = { d, copy: deckCopy(d) };
}

function deckCopyAheadDone() {
  DECK_COPY_AHEAD = null;
}

// A copy of a deck as its JSON text would give it back, without writing the text: the picture data
// (strings) is shared, so a deck of large pictures is copied in a moment. A deck after the load
// rules holds only records, lists, texts and numbers, a few levels deep.
function deckCopy(v) {
  if (DECK_COPY_AHEAD && v === DECK_COPY_AHEAD.d) {
    const copy = DECK_COPY_AHEAD.copy;
    DECK_COPY_AHEAD = null;
    // Fields set while it was shown (its index, where it came from) are taken as they are now.
    const out = {};
    for (const k of Object.keys(v)) {
      const c = k === 'slides' && Object.prototype.hasOwnProperty.call(copy, k) ? copy.slides : deckCopy(v[k]);
      if (c !== undefined && typeof c !== 'function' && k !== '__proto__') out[k] = c;
    }
    return out;
  }
  if (v === null || typeof v !== 'object') return typeof v === 'number' && !Number.isFinite(v) ? null : v;
  if (Array.isArray(v)) {
    return v.map((x) => {
      const c = deckCopy(x);
      return c === undefined || typeof c === 'function' ? null : c;
    });
  }
  const out = {};
  for (const k of Object.keys(v)) {
    const c = deckCopy(v[k]);
    if (c !== undefined && typeof c !== 'function' && k !== '__proto__') out[k] = c;
  }
  return out;
}

// The header bytes of a data URL picture (enough for imageSize in all but odd files).
function picHead(src) {
  const s = String(src || '');
  const comma = s.indexOf(',');
  if (comma < 0) return new Uint8Array(0);
  try {
    const bin = atob(s.slice(comma + 1, comma + 1 + 131072));
    const u8 = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
    return u8;
  } catch {
    return new Uint8Array(0);
  }
}
