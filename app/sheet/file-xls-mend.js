// Excel 97-2003 workbooks that other programs wrote can hold defined names and links to other
// workbooks in forms the spreadsheet library fails on (a link to a workbook list entry that is not
// there, a name before its workbook list, formula tokens it does not know), and one such record
// would refuse the whole file. When the library fails, the workbook stream is mended and read again:
// links that lead nowhere become #REF!, names the library cannot read keep their place but lose
// their formula (formulas using them show #NAME?), and as a last resort the file opens with the
// values it stored. What was left out is counted for the opening message.

const XM = { bof: 0x0809, eof: 0x000a, supbook: 0x01ae, externName: 0x0023, externSheet: 0x0017, name: 0x0018, cont: 0x003c, boundSheet: 0x0085,
  sst: 0x00fc, extSst: 0x00ff };
// Readings of the workbook's global part spent on finding the names the library fails on, and the
// largest global part (without its shared strings) searched so.
const XM_TRIES = 48;
const XM_SEARCH_BYTES = 4 * 1048576;

const xmU16 = (b, p) => b[p] | (b[p + 1] << 8);

// The Workbook stream of a compound file (or the bytes themselves when they are a bare stream),
// when it is an Excel 97-2003 one; else null.
function xmStream(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let u8 = b;
  if (b.length >= 4 && b[0] === 0xd0 && b[1] === 0xcf && b[2] === 0x11 && b[3] === 0xe0) {
    const cfb = XLSX.CFB.read(b, { type: 'array' });
    const e = XLSX.CFB.find(cfb, '/Workbook');
    if (!e || !e.content || !e.content.length) return null;
    u8 = e.content;
  }
  // A copy of its own (a Buffer's slices would share and change the file's bytes).
  u8 = new Uint8Array(u8);
  if (u8.length < 8 || xmU16(u8, 0) !== XM.bof || xmU16(u8, 4) !== 0x0600) return null;
  return u8;
}

// The records of the global part (up to its EOF) and where the sheets start; null when a record
// reaches past the stream.
function xmGlobals(u8) {
  const recs = [];
  for (let p = 0; p + 4 <= u8.length;) {
    const type = xmU16(u8, p);
    const len = xmU16(u8, p + 2);
    if (p + 4 + len > u8.length) return null;
    recs.push({ type, body: u8.subarray(p + 4, p + 4 + len) });
    p += 4 + len;
    if (type === XM.eof) return { recs, end: p };
  }
  return null;
}

const xmSelfBook = (sheets) => ({ type: XM.supbook, body: new Uint8Array([sheets & 0xff, (sheets >> 8) & 0xff, 0x01, 0x04]) });

// Links of the global part mended: an external name before any workbook list entry is dropped; an
// EXTERNSHEET without a workbook list gets the list's entry for this workbook; an entry of it that
// names a workbook not listed points at this workbook's #REF! instead. Answers {recs, lost}.
function xmLinks(recs) {
  const sheets = recs.filter((r) => r.type === XM.boundSheet).length;
  const out = [];
  let books = 0;
  let self = -1;
  let lost = 0;
  let dropCont = false;
  for (let i = 0; i < recs.length; i++) {
    const r = recs[i];
    if (r.type === XM.cont && dropCont) continue;
    dropCont = false;
    if (r.type === XM.supbook && r.body.length >= 4) {
      if (xmU16(r.body, 2) === 0x0401 && self < 0) self = books;
      books++;
    } else if (r.type === XM.externName && books === 0) {
      lost++;
      dropCont = true;
      continue;
    } else if (r.type === XM.externSheet && r.body.length >= 2) {
      // The entries may run on in CONTINUE records.
      const parts = [r.body];
      while (i + 1 < recs.length && recs[i + 1].type === XM.cont) parts.push(recs[++i].body);
      const body = new Uint8Array(pkgConcat(parts, parts.reduce((n, x) => n + x.length, 0)));
      const n = Math.min(xmU16(body, 0), Math.floor((body.length - 2) / 6));
      let bad = 0;
      for (let k = 0; k < n; k++) if (xmU16(body, 2 + 6 * k) >= books) bad++;
      if (bad && self < 0) {
        out.push(xmSelfBook(sheets));
        self = books++;
      }
      for (let k = 0; k < n && bad; k++) {
        const at = 2 + 6 * k;
        if (xmU16(body, at) < books) continue;
        body[at] = self & 0xff;
        body[at + 1] = self >> 8;
        body.fill(0xff, at + 2, at + 6);
        lost++;
      }
      out.push({ type: r.type, body });
      continue;
    }
    out.push(r);
  }
  return { recs: out, lost };
}

// A NAME record without its formula: the name keeps its place (formulas refer to names by place).
function xmBlankName(body) {
  if (body.length < 15) return body;
  const end = Math.min(body.length, 15 + body[3] * (body[14] & 1 ? 2 : 1));
  const out = new Uint8Array(body.subarray(0, end));
  out[4] = 0;
  out[5] = 0;
  out.fill(0, 10, 14);
  return out;
}

// An empty worksheet: its BOF and EOF.
const XM_EMPTY_SHEET = new Uint8Array([0x09, 0x08, 16, 0, 0x00, 0x06, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0, 0, 0]);

// The stream again: the global part's records, with the NAME records whose places are in `blank`
// without their formula, then the sheets (withSheets), or else an empty sheet for each. Sheet
// positions follow.
function xmJoin(recs, blank, u8, end, withSheets) {
  const list = [];
  let k = 0;
  let skipCont = false;
  for (const r of recs) {
    if (r.type === XM.cont && skipCont) continue;
    skipCont = false;
    // The shared strings serve only the sheets: a reading without them is quicker.
    if (!withSheets && (r.type === XM.sst || r.type === XM.extSst)) {
      skipCont = true;
      continue;
    }
    if (r.type === XM.name) {
      if (blank.has(k++)) {
        list.push({ type: r.type, body: xmBlankName(r.body) });
        skipCont = true;
        continue;
      }
    }
    list.push(r);
  }
  const size = list.reduce((n, r) => n + 4 + r.body.length, 0);
  const delta = size - end;
  const stubs = list.filter((r) => r.type === XM.boundSheet && r.body.length >= 4).length;
  const out = new Uint8Array(size + (withSheets ? u8.length - end : stubs * XM_EMPTY_SHEET.length));
  let p = 0;
  let stub = 0;
  for (const r of list) {
    const body = r.type === XM.boundSheet && r.body.length >= 4 ? new Uint8Array(r.body) : r.body;
    if (body !== r.body) {
      const pos = (body[0] | (body[1] << 8) | (body[2] << 16) | (body[3] << 24)) >>> 0;
      const to = !withSheets ? size + XM_EMPTY_SHEET.length * stub++ : pos >= end ? pos + delta : 0;
      body[0] = to & 0xff;
      body[1] = (to >>> 8) & 0xff;
      body[2] = (to >>> 16) & 0xff;
      body[3] = (to >>> 24) & 0xff;
    }
    out[p] = r.type & 0xff;
    out[p + 1] = r.type >> 8;
    out[p + 2] = body.length & 0xff;
    out[p + 3] = body.length >> 8;
    out.set(body, p + 4);
    p += 4 + body.length;
  }
  if (withSheets) out.set(u8.subarray(end), p);
  else for (let i = 0; i < stubs; i++) out.set(XM_EMPTY_SHEET, p + i * XM_EMPTY_SHEET.length);
  return out;
}

// Reads a workbook the library failed on (read(bytes, valuesOnly) is the library's reading) after
// mending it; answers the library's workbook, or null when the file is not an Excel 97-2003 one.
// info gets linksLost, namesLost and formulasLost.
function xlsMendRead(bytes, read) {
  let u8;
  try {
    u8 = xmStream(bytes);
  } catch (e) {
    return null;
  }
  const g = u8 && xmGlobals(u8);
  if (!g) return null;
  const { recs, lost } = xmLinks(g.recs);
  const count = recs.filter((r) => r.type === XM.name).length;
  const info = { linksLost: lost, namesLost: 0, formulasLost: false };
  const works = (blank) => {
    try {
      read(xmJoin(recs, blank, u8, g.end, false), false);
      return true;
    } catch (e) {
      return false;
    }
  };
  const all = new Set(Array.from({ length: count }, (_, i) => i));
  const blank = new Set();
  let tries = XM_TRIES;
  // The names the library fails on, one at a time in the order it reads them: the first place from
  // which on blanking every later name lets it read the global part.
  const small = xmJoin(recs, blank, u8, g.end, false).length <= XM_SEARCH_BYTES;
  if (count && small && !works(blank) && works(all)) {
    let from = 0;
    tries -= 2;
    for (;;) {
      let lo = from;
      let hi = count - 1;
      while (lo < hi && tries > 0) {
        const mid = (lo + hi) >> 1;
        const test = new Set(blank);
        for (let i = mid + 1; i < count; i++) test.add(i);
        tries--;
        if (works(test)) lo = mid + 1;
        else hi = mid;
      }
      blank.add(lo);
      from = lo + 1;
      if (tries <= 0) {
        for (let i = from; i < count; i++) blank.add(i);
        break;
      }
      tries--;
      if (from >= count || works(blank)) break;
    }
  }
  try {
    const wb = read(xmJoin(recs, blank, u8, g.end, true), false);
    info.namesLost = blank.size;
    return { wb, info };
  } catch (e) {
    // Formulas the library cannot read: the values the file stored open, without formulas or names.
    info.formulasLost = true;
    info.namesLost = count;
    return { wb: read(xmJoin(recs, all, u8, g.end, true), true), info };
  }
}
