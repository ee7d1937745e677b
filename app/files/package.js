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
      csz: dv.getUint32(p + 20, true), usz: dv.getUint32(p + 24, true), at: dv.getUint32(p + 42, true) });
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
  let zip;
  try {
    zip = await JSZip.loadAsync(u8);
  } catch (e) {
    throw pkgBroken();
  }
  const raw = new Map();
  const budget = { used: 0 };
  const sizes = new Map(dir.map((e) => [e.name, e.usz]));
  for (const name of Object.keys(zip.files)) {
    const zf = zip.files[name];
    if (zf.dir) continue;
    const data = await pkgInflate(zf, budget, sizes.get(name), lim);
    if (pkgIsXml(name) && pkgHasDtd(data)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
    raw.set(name, data);
  }
  const texts = new Map();
  const dec = new TextDecoder('utf-8');
  return {
    names: [...raw.keys()],
    has: (name) => raw.has(name),
    bytes: (name) => raw.get(name) || null,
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

// Parses one XML part; null when it does not parse (the engines answer a parsererror document).
function pkgXml(text) {
  if (typeof text !== 'string') return null;
  if (/<!\s*(?:DOCTYPE|ENTITY)/i.test(text)) throw pkgFail('bagian XML memuat DTD; berkas tidak dibuka demi keamanan');
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (!doc || !doc.documentElement || doc.getElementsByTagName('parsererror').length) return null;
  return doc;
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
