// Picture store of the slide editor. Each distinct picture is kept once: deck elements share the
// one string, undo snapshots carry a short reference instead of the data, and the stage and
// thumbnails show it through one blob URL so the browser decodes it once.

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

// A URL to show the picture with; falls back to the data URL when blobs are unavailable.
function picURL(src) {
  const ref = picRef(src);
  if (!ref) return '';
  let u = PICS.urls.get(ref);
  if (!u) {
    try {
      const comma = src.indexOf(',');
      const bin = atob(src.slice(comma + 1));
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      u = URL.createObjectURL(new Blob([bytes], { type: src.slice(5, src.indexOf(';')) }));
    } catch {
      u = src;
    }
    PICS.urls.set(ref, u);
  }
  return u;
}

// A slide with picture sources replaced by references (for snapshots and change checks).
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
  deckSnapHook(d);
  return d;
}

// JSON text of the deck as its own root is the undo snapshot: pictures go in as references.
// Inside the work state (under another key) the deck is written in full.
function deckSnapHook(d) {
  if (!d || Object.prototype.hasOwnProperty.call(d, 'toJSON')) return;
  Object.defineProperty(d, 'toJSON', { configurable: true, enumerable: false, writable: true, value(key) {
    if (key !== '') return Object.assign({}, this);
    return Object.assign({}, this, { slides: this.slides.map(slideRefs) });
  } });
}

// Drops pictures that neither the deck nor its undo history can reach any more.
function picPrune(d) {
  const keep = new Set();
  for (const s of (d && d.slides) || []) for (const e of s.els) if (e.t === 'img') keep.add(PICS.byData.get(e.src));
  const hist = typeof H !== 'undefined' && H && H.deck;
  if (hist && ((hist.u && hist.u.length) || (hist.r && hist.r.length))) return;
  for (const [ref, src] of PICS.byRef) {
    if (keep.has(ref)) continue;
    const u = PICS.urls.get(ref);
    if (u && u.startsWith('blob:')) URL.revokeObjectURL(u);
    PICS.urls.delete(ref);
    PICS.byRef.delete(ref);
    PICS.byData.delete(src);
  }
}
