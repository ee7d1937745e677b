// Zip packages from outside (.xlsx, .xlsm, .ods and the other zip-based formats): one guard for
// every reader. Sizes are checked from the central directory before anything is inflated, then
// counted again while inflating, since a directory can lie; XML parts that carry a DTD are refused
// before any parser sees them (the engines' XML parsers expand entities without limit).

const PKG_LIM = { files: 20000, part: 256 * 1048576, total: 384 * 1048576 };
const PKG_MB = (n) => Math.round(n / 1048576) + ' MB';

// A refusal the user is told about, in words.
function pkgFail(msg) {
  const e = new Error(msg);
  e.userMsg = msg;
  return e;
}

const pkgTooBig = (lim = PKG_LIM) => pkgFail('isinya terlalu besar setelah diurai (lebih dari ' + PKG_MB(lim.total) + ')');
const pkgBroken = () => pkgFail('arsip zip rusak');

// The central directory: one {name, csz, usz, at, flags} per entry, read without inflating.
function pkgDirectory(u8) {
  const n = u8.length;
  if (n < 22) throw pkgBroken();
  const dv = new DataView(u8.buffer, u8.byteOffset, u8.byteLength);
  let end = -1;
  for (let i = n - 22; i >= Math.max(0, n - 22 - 65535); i--) {
    if (u8[i] === 0x50 && u8[i + 1] === 0x4b && u8[i + 2] === 5 && u8[i + 3] === 6) { end = i; break; }
  }
  if (end < 0) throw pkgBroken();
  const count = dv.getUint16(end + 10, true);
  const size = dv.getUint32(end + 12, true);
  const off = dv.getUint32(end + 16, true);
  if (count === 0xffff || off === 0xffffffff) throw pkgFail('arsip zip64 tidak didukung');
  if (off + size > end || count > PKG_LIM.files) throw pkgBroken();
  const dec = new TextDecoder('utf-8');
  const list = [];
  let p = off;
  for (let k = 0; k < count; k++) {
    if (p + 46 > end || dv.getUint32(p, true) !== 0x02014b50) throw pkgBroken();
    const nl = dv.getUint16(p + 28, true);
    const xl = dv.getUint16(p + 30, true);
    const cl = dv.getUint16(p + 32, true);
    if (p + 46 + nl > end) throw pkgBroken();
    list.push({ name: dec.decode(u8.subarray(p + 46, p + 46 + nl)), flags: dv.getUint16(p + 8, true),
      method: dv.getUint16(p + 10, true), crc: dv.getUint32(p + 16, true), csz: dv.getUint32(p + 20, true), usz: dv.getUint32(p + 24, true),
      at: dv.getUint32(p + 42, true) });
    p += 46 + nl + xl + cl;
  }
  // Another reader inflates from the local headers: they must agree with the directory, and no two
  // entries may share bytes (overlapping entries are how a small file becomes a huge one).
  const spans = [];
  for (const e of list) {
    if (e.at + 30 > n || dv.getUint32(e.at, true) !== 0x04034b50) throw pkgBroken();
    const lcsz = dv.getUint32(e.at + 18, true);
    const start = e.at + 30 + dv.getUint16(e.at + 26, true) + dv.getUint16(e.at + 28, true);
    if (!(e.flags & 8) && lcsz !== e.csz) throw pkgBroken();
    if (start + e.csz > n) throw pkgBroken();
    e.start = start;
    spans.push([e.at, start + e.csz]);
  }
  spans.sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; i++) if (spans[i][0] < spans[i - 1][1]) throw pkgBroken();
  return list;
}

function pkgIsXml(name) {
  return /\.(xml|rels|vml)$/i.test(name);
}

// True when the bytes declare a DTD ("<!DOCTYPE" or "<!ENTITY", any case).
function pkgHasDtd(u8) {
  for (let i = u8.indexOf(0x21); i >= 0; i = u8.indexOf(0x21, i + 1)) {
    if (i === 0 || u8[i - 1] !== 0x3c) continue;
    let w = '';
    for (let j = i + 1; j < i + 8 && j < u8.length; j++) w += String.fromCharCode(u8[j] | 0x20);
    if (w.startsWith('doctype') || w.startsWith('entity')) return true;
  }
  return false;
}

function pkgConcat(chunks, n) {
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(n);
  let o = 0;
  for (const c of chunks) { out.set(c, o); o += c.length; }
  return out;
}

// Inflates one entry, counting the bytes as they come against the part and package budgets.
function pkgInflate(zf, budget, declared, lim = PKG_LIM) {
  // A part larger than its directory entry says is a lie about its size: refused at once.
  const cap = Math.min(lim.part, declared === undefined ? lim.part : declared);
  return new Promise((resolve, reject) => {
    const chunks = [];
    let n = 0;
    let done = false;
    const h = zf.internalStream('uint8array');
    h.on('data', (c) => {
      if (done) return;
      n += c.length;
      budget.used += c.length;
      if (n > cap || budget.used > lim.total) {
        done = true;
        h.pause();
        reject(pkgTooBig(lim));
        return;
      }
      chunks.push(c);
    }).on('error', (e) => {
      if (!done) { done = true; reject(e); }
    }).on('end', () => {
      if (!done) { done = true; resolve(pkgConcat(chunks, n)); }
    });
    h.resume();
  });
}

// The engine's own inflater when it has one (far quicker than the library's). The compressed bytes
// go in slices, so that no single step can inflate more than about 8 MB before it is counted.
const PKG_NATIVE = (() => {
  try { return typeof DecompressionStream === 'function' && !!new DecompressionStream('deflate-raw'); } catch { return false; }
})();
const PKG_SLICE = 8192;

async function pkgInflateNative(comp, budget, declared, lim) {
  const cap = Math.min(lim.part, declared);
  if (!comp.length) return new Uint8Array(0);
  let at = 0;
  const input = new ReadableStream({
    pull(ctl) {
      if (at >= comp.length) { ctl.close(); return; }
      ctl.enqueue(comp.slice(at, at + PKG_SLICE));
      at += PKG_SLICE;
    },
  }, { highWaterMark: 0 });
  const reader = input.pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let n = 0;
  let since = performance.now();
  for (;;) {
    let r;
    try {
      r = await reader.read();
    } catch (e) {
      throw pkgBroken();
    }
    if (r.done) break;
    // The reads resolve one after another without giving timers, input or painting a turn: a
    // large part would hold the page for seconds. Let the page answer between slices.
    if (performance.now() - since > 30) {
      await new Promise((ok) => setTimeout(ok, 0));
      since = performance.now();
    }
    n += r.value.length;
    budget.used += r.value.length;
    if (n > cap || budget.used > lim.total) {
      reader.cancel().catch(() => {});
      throw pkgTooBig(lim);
    }
    chunks.push(r.value);
  }
  return pkgConcat(chunks, n);
}

// One entry's bytes: stored ones as they lie in the file, deflated ones inflated and counted.
async function pkgEntry(u8, e, budget, lim, viaLibrary) {
  if (e.flags & 1) throw pkgBroken();
  if (e.method === 0) {
    budget.used += e.csz;
    if (e.csz > Math.min(lim.part, e.usz) || budget.used > lim.total) throw pkgTooBig(lim);
    return u8.subarray(e.start, e.start + e.csz);
  }
  if (e.method !== 8) throw pkgBroken();
  if (PKG_NATIVE) return pkgInflateNative(u8.subarray(e.start, e.start + e.csz), budget, e.usz, lim);
  const zf = (await viaLibrary()).files[e.name];
  if (!zf) throw pkgBroken();
  return pkgInflate(zf, budget, e.usz, lim);
}

// Opens a zip package whole, within the limits (`limits` may lower part and total for a format
// whose parts are small). Answers {names, has(name), bytes(name), text(name)}; text refuses a part
// with a DTD. Throws an error with userMsg when the package is refused.
async function pkgOpen(bytes, limits) {
  const lim = Object.assign({}, PKG_LIM, limits || {});
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const dir = pkgDirectory(u8);
  let total = 0;
  for (const e of dir) {
    if (e.usz > lim.part) throw pkgTooBig(lim);
    total += e.usz;
  }
  if (total > lim.total) throw pkgTooBig(lim);
  // The library reads the package only where the engine cannot inflate.
  let zip = null;
  const viaLibrary = async () => {
    if (!zip) {
      try {
        zip = await JSZip.loadAsync(u8);
      } catch (e) {
        throw pkgBroken();
      }
    }
    return zip;
  };
  const raw = new Map();
  const budget = { used: 0 };
  for (const e of dir) {
    if (e.name.endsWith('/')) continue;
    const data = await pkgEntry(u8, e, budget, lim, viaLibrary);
    if (pkgIsXml(e.name) && pkgHasDtd(data)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
    raw.set(e.name, data);
  }
  const texts = new Map();
  const dec = new TextDecoder('utf-8');
  return {
    names: [...raw.keys()],
    has: (name) => raw.has(name),
    bytes: (name) => raw.get(name) || null,
    // Replaces a part with other bytes (a reader cutting a part down before others parse it).
    put(name, data) {
      if (!raw.has(name)) return;
      if (pkgIsXml(name) && pkgHasDtd(data)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
      raw.set(name, data);
      texts.delete(name);
    },
    // The package again as a zip, its parts stored uncompressed (for a library that reads only
    // zip bytes); parts for which skip(name) is true are left out.
    async zip(skip) {
      const out = new JSZip();
      for (const [name, data] of raw) if (!(skip && skip(name))) out.file(name, data, { binary: true });
      return out.generateAsync({ type: 'uint8array', compression: 'STORE' });
    },
    text(name) {
      if (texts.has(name)) return texts.get(name);
      const b = raw.get(name);
      if (!b) return null;
      let t = dec.decode(b);
      if (t.charCodeAt(0) === 0xfeff) t = t.slice(1);
      if (/<!\s*(?:DOCTYPE|ENTITY)/i.test(t)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
      texts.set(name, t);
      return t;
    },
  };
}

// --- writing ----------------------------------------------------------------------------------------

const PKG_DEFLATE = (() => {
  try { return typeof CompressionStream === 'function' && !!new CompressionStream('deflate-raw'); } catch { return false; }
})();

const PKG_CRC = (() => {
  const t = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  return t;
})();

function pkgCrc(u8) {
  let c = -1;
  for (let i = 0; i < u8.length; i++) c = PKG_CRC[(c ^ u8[i]) & 255] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

// Fed from a stream of its own: a Blob's stream costs WebKitGTK a round trip to another process.
async function pkgDeflate(u8) {
  let sent = false;
  const input = new ReadableStream({
    pull(ctl) {
      if (sent) { ctl.close(); return; }
      sent = true;
      ctl.enqueue(u8.slice());
    },
  });
  const reader = input.pipeThrough(new CompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let n = 0;
  for (;;) {
    const r = await reader.read();
    if (r.done) break;
    chunks.push(r.value);
    n += r.value.length;
  }
  return pkgConcat(chunks, n);
}

// A zip package from entries {name, data (bytes), crc (when known), store (kept as it is)}, the
// others deflated by the engine (only where PKG_DEFLATE holds). Answers a Blob of the type.
async function pkgZip(entries, type) {
  const now = new Date();
  const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
  const date = ((Math.max(1980, now.getFullYear()) - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  const enc = new TextEncoder();
  const bodies = await Promise.all(entries.map((e) => (e.store || !e.data.length ? null : pkgDeflate(e.data))));
  const parts = [], central = [];
  let off = 0;
  entries.forEach((e, i) => {
    const name = enc.encode(e.name);
    const body = bodies[i] || e.data;
    const method = bodies[i] ? 8 : 0;
    const crc = e.crc != null ? e.crc : pkgCrc(e.data);
    const lh = new DataView(new ArrayBuffer(30));
    lh.setUint32(0, 0x04034b50, true);
    lh.setUint16(4, 20, true);
    lh.setUint16(6, 0x0800, true);
    lh.setUint16(8, method, true);
    lh.setUint16(10, time, true);
    lh.setUint16(12, date, true);
    lh.setUint32(14, crc, true);
    lh.setUint32(18, body.length, true);
    lh.setUint32(22, e.data.length, true);
    lh.setUint16(26, name.length, true);
    const ch = new DataView(new ArrayBuffer(46));
    ch.setUint32(0, 0x02014b50, true);
    ch.setUint16(4, 20, true);
    for (let k = 6; k < 30; k++) ch.setUint8(k, lh.getUint8(k - 2));
    ch.setUint32(42, off, true);
    parts.push(lh, name, body);
    central.push(ch, name);
    off += 30 + name.length + body.length;
  });
  const size = central.reduce((n, x) => n + x.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, off, true);
  return new Blob([...parts, ...central, end], { type });
}

// Bytes as base64, written straight from a table: building the bytes' text first and handing it to
// btoa took more than twice as long on a deck of 26 MB of pictures.
const PKG_B64 = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');

function pkgBase64(u8) {
  const n = u8.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (u8[i] << 16) | (u8[i + 1] << 8) | u8[i + 2];
    out[o++] = PKG_B64[v >> 18];
    out[o++] = PKG_B64[(v >> 12) & 63];
    out[o++] = PKG_B64[(v >> 6) & 63];
    out[o++] = PKG_B64[v & 63];
  }
  if (i < n) {
    const v = (u8[i] << 16) | ((i + 1 < n ? u8[i + 1] : 0) << 8);
    out[o++] = PKG_B64[v >> 18];
    out[o++] = PKG_B64[(v >> 12) & 63];
    out[o++] = i + 1 < n ? PKG_B64[(v >> 6) & 63] : 61;
    out[o++] = 61;
  }
  // Only ASCII is written, which every one-byte decoder reads as it is.
  return new TextDecoder('latin1').decode(out);
}

// Parses one XML part; null when it does not parse (the engines answer a parsererror document).
function pkgXml(text) {
  if (typeof text !== 'string') return null;
  if (/<!\s*(?:DOCTYPE|ENTITY)/i.test(text)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
  // The reader worker has no DOMParser: its own small reader builds the tree there.
  if (typeof DOMParser !== 'function') return xmlTreeParse(text);
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (!doc || !doc.documentElement || doc.getElementsByTagName('parsererror').length) return null;
  return doc;
}

// Parses one XML part, handing the children of its first element of local name `name` to child(el)
// one at a time (see xmlTreeParse: the reader worker's own reader does not keep them, so a large
// body is read a block at a time). Answers {el, count, last} as xmlTreeParse's stream, or null when
// the part does not parse. The engines' parser reads the part whole, then hands the children over.
function pkgXmlStream(text, name, child, last) {
  if (typeof text !== 'string') return null;
  if (typeof DOMParser === 'function') {
    const doc = pkgXml(text);
    if (!doc) return null;
    const all = doc.getElementsByTagNameNS('*', name);
    const el = all[0] || null;
    if (el) for (let c = el.firstElementChild; c; c = c.nextElementSibling) child(c);
    const lasts = el ? el.getElementsByTagNameNS('*', last) : [];
    return { el, count: all.length, last: lasts.length ? lasts[lasts.length - 1] : null };
  }
  if (/<!\s*(?:DOCTYPE|ENTITY)/i.test(text)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
  const doc = xmlTreeParse(text, { name, child, last });
  return doc ? doc.stream : null;
}

// XML entities undone (the five named ones and numeric references).
function xmlUnesc(s) {
  return String(s).replace(/&(?:#x([0-9a-fA-F]{1,6})|#(\d{1,7})|(amp|lt|gt|quot|apos));/g, (m, hex, dec, name) => {
    if (name) return { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[name];
    const cp = hex ? parseInt(hex, 16) : Number(dec);
    return cp > 0 && cp <= 0x10ffff ? String.fromCodePoint(cp) : m;
  });
}

// Attributes of one start tag's text, by local name (prefixes dropped), values unescaped.
function xmlAttrs(tag) {
  const out = {};
  const re = /([A-Za-z_][\w.-]*:)?([A-Za-z_][\w.-]*)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  let m;
  while ((m = re.exec(tag))) out[m[2]] = xmlUnesc(m[3] !== undefined ? m[3] : m[4]);
  return out;
}
