// The work-state format: its version, the steps from older versions, and the one validator of
// documents that come from outside the page's own editing.

const SCHEMA = 3;

const MIGRATIONS = {
  // Version 1 is the format of the product's former name: one document per app under doc, sheet, deck.
  1: (o) => Object.assign({}, o, { schema: 2 }),
  2: (o) => {
    const now = Date.now();
    const recent = [];
    const parts = ['doc', 'sheet', 'deck'].filter((a) => o[a] !== undefined && o[a] !== null);
    parts.forEach((a, i) => {
      const data = itemSanitize(a, o[a]);
      if (itemBlank(a, data)) return;
      recent.push({ id: uid(), app: a, title: '', at: now - 1000 * i, data });
    });
    return { schema: 3, recent };
  },
};

function schemaOf(o) {
  const v = o && typeof o === 'object' ? o.schema : undefined;
  return typeof v === 'number' && Number.isFinite(v) && v !== 0 ? v : 1;
}

function migrate(o) {
  let v = schemaOf(o);
  if (v > SCHEMA) throw new Error('Data dibuat oleh versi Dovira yang lebih baru');
  while (v < SCHEMA) {
    const step = Object.prototype.hasOwnProperty.call(MIGRATIONS, v) ? MIGRATIONS[v] : null;
    if (!step) throw new Error('Tidak ada migrasi dari versi ' + v);
    o = step(o);
    const next = schemaOf(o);
    if (next <= v) throw new Error('Tidak ada migrasi dari versi ' + v);
    v = next;
  }
  return o;
}

// Only the lengths a colour can have when drawn (3, 4, 6 or 8 digits).
function COLOR(v) {
  return typeof v === 'string' && /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(v) ? v : null;
}

function NUM(v, d = 0) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : d;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : d;
  }
  return d;
}

function isRecord(v) {
  return !!v && typeof v === 'object' && !Array.isArray(v);
}

// Rules every app block shares, applied after the app's own rules.
function sanitizeCommon(src, out) {
  const o = isRecord(out) ? out : {};
  if (typeof src.file === 'string' && src.file.length < 4096) o.file = src.file;
  else delete o.file;
  if (typeof src.src === 'string' && src.src.length < 4400) o.src = src.src;
  else delete o.src;
  o.title = String(src.title === null || src.title === undefined ? '' : src.title).slice(0, 200);
  return o;
}

function sanitizeState(o) {
  const src = isRecord(o) ? o : {};
  const blocks = {
    doc: typeof sanitizeDoc === 'function' ? sanitizeDoc : null,
    sheet: typeof sanitizeSheet === 'function' ? sanitizeSheet : null,
    deck: typeof sanitizeDeck === 'function' ? sanitizeDeck : null,
  };
  const out = {};
  for (const a of ['doc', 'sheet', 'deck']) {
    const part = isRecord(src[a]) ? src[a] : {};
    let v = null;
    if (blocks[a]) {
      try {
        v = blocks[a](part);
      } catch (e) {
        console.error(e);
        try { v = blocks[a]({}); } catch (e2) { v = null; }
      }
    } else {
      // This app's rules are not part of the page; keep its content as plain JSON data.
      try { v = JSON.parse(JSON.stringify(part)); } catch (e) { v = {}; }
    }
    out[a] = sanitizeCommon(part, v);
  }
  return out;
}
