// Layout of a .xls workbook (BIFF8 records in the compound file's Workbook stream): fonts, fills,
// borders, alignment, number formats, sizes, merges, frozen panes, hidden rows and columns and page
// setup. Every read is checked against the stream's end; a record that reaches past it fails the
// whole layout, and the file then opens with values only.

const XLS_LINE = { 1: 1, 3: 1, 4: 1, 7: 1, 9: 1, 11: 1, 2: 2, 8: 2, 10: 2, 12: 2, 13: 2, 6: 3, 5: 4 };
const XLS_CELL = new Set([0x0201, 0x0203, 0x027e, 0x00fd, 0x0006, 0x0205, 0x0204, 0x00d6]);

function xlsStream(bytes) {
  const cfb = XLSX.CFB.read(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), { type: 'array' });
  for (const p of ['/Workbook', '/Book']) {
    const e = XLSX.CFB.find(cfb, p);
    // A looping sector chain gives a short stream: what is there is all there is.
    if (e && e.content && e.content.length) return e.content instanceof Uint8Array ? e.content : Uint8Array.from(e.content);
  }
  return null;
}

// The BIFF version of a .xls: 8 (Excel 97 and later), 5 (Excel 5.0/95), 4, 3 or 2 (a plain
// stream without the compound file), from the first BOF record; null when it cannot be told.
function xlsVersion(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const bof = (u8) => {
    if (u8.length < 8) return null;
    const type = u8[0] | (u8[1] << 8);
    if (type === 0x0009) return 2;
    if (type === 0x0209) return 3;
    if (type === 0x0409) return 4;
    if (type !== 0x0809) return null;
    const ver = u8[4] | (u8[5] << 8);
    return ver === 0x0500 ? 5 : 8;
  };
  if (b.length >= 8 && b[0] === 0xd0 && b[1] === 0xcf && b[2] === 0x11 && b[3] === 0xe0) {
    try {
      const u8 = xlsStream(b);
      return u8 ? bof(u8) : null;
    } catch (e) {
      return null;
    }
  }
  return bof(b);
}

// The records of one part: from pos to its EOF (or the stream's end); each {type, at, len}.
function xlsRecords(u8, pos, dv, limit) {
  const out = [];
  let p = pos;
  while (p + 4 <= u8.length && out.length < limit) {
    const type = dv.getUint16(p, true);
    const len = dv.getUint16(p + 2, true);
    if (p + 4 + len > u8.length) throw new Error('record past the stream');
    out.push({ type, at: p + 4, len });
    p += 4 + len;
    if (type === 0x000a) break;
  }
  return out;
}

// A BIFF8 string at p: count characters, a flags byte (bit 0: 16-bit characters), then the text.
function xlsStr(u8, p, count, flags, end) {
  const wide = flags & 1;
  const n = count * (wide ? 2 : 1);
  if (p + n > end) throw new Error('string past the record');
  let s = '';
  for (let i = 0; i < count; i++) s += String.fromCharCode(wide ? u8[p + 2 * i] | (u8[p + 2 * i + 1] << 8) : u8[p + i]);
  return s;
}

function readXlsStyles(bytes) {
  const u8 = xlsStream(bytes);
  if (!u8) return null;
  const dv = new DataView(u8.buffer, u8.byteOffset, u8.byteLength);
  const need = (r, n) => { if (r.len < n) throw new Error('short record'); };
  const palette = XL_PALETTE.slice();
  const fonts = [];
  const formats = {};
  const xfs = [];
  const sheets = [];
  // The whole stream bounds every count: a record is at least 4 bytes.
  const limit = Math.ceil(u8.length / 4) + 1;
  for (const r of xlsRecords(u8, 0, dv, limit)) {
    const p = r.at;
    const end = p + r.len;
    if (r.type === 0x0031 && r.len >= 16) {
      fonts.push({ h: dv.getUint16(p, true), flags: dv.getUint16(p + 2, true), color: dv.getUint16(p + 4, true),
        weight: dv.getUint16(p + 6, true), u: u8[p + 10], name: xlsStr(u8, p + 16, u8[p + 14], u8[p + 15], end) });
    } else if (r.type === 0x041e && r.len >= 5) {
      formats[dv.getUint16(p, true)] = xlsStr(u8, p + 5, dv.getUint16(p + 2, true), u8[p + 4], end);
    } else if (r.type === 0x00e0 && r.len >= 20) {
      xfs.push(p);
    } else if (r.type === 0x0092 && r.len >= 2) {
      const n = dv.getUint16(p, true);
      if (2 + n * 4 > r.len) throw new Error('palette past the record');
      for (let i = 0; i < n && 8 + i <= 63; i++) {
        palette[8 + i] = [0, 1, 2].map((k) => u8[p + 2 + i * 4 + k].toString(16).padStart(2, '0')).join('').toUpperCase();
      }
    } else if (r.type === 0x0085 && r.len >= 8) {
      sheets.push({ pos: dv.getUint32(p, true), kind: u8[p + 5], name: xlsStr(u8, p + 8, u8[p + 6], u8[p + 7], end) });
    }
  }
  const color = (i) => {
    if (i === 64 || i === 0x7fff || i === undefined || i === null) return null;
    if (i === 65) return '#ffffff';
    const hex = palette[i];
    return hex ? '#' + hex.toLowerCase() : null;
  };
  const styles = xfs.map((p) => xlsXf(u8, dv, p, fonts, formats, color));
  return sheets.map((s) => {
    if (s.kind !== 0 || s.pos >= u8.length) return null;
    return xlsSheet(u8, dv, s, styles, limit);
  });
}

function xlsXf(u8, dv, p, fonts, formats, color) {
  const st = {};
  let fi = dv.getUint16(p, true);
  if (fi >= 4) fi--;
  const f = fonts[fi];
  if (f) {
    if (f.weight >= 700) st.b = 1;
    if (f.flags & 2) st.i = 1;
    if (f.flags & 8) st.st = 1;
    if (f.u > 0) st.u = 1;
    const pt = f.h / 20;
    if (pt && pt !== 11) st.fs = Math.min(409, Math.max(6, pt));
    if (f.name && f.name !== 'Calibri' && XL_FONT_OK.test(f.name)) st.ff = f.name;
    const c = color(f.color);
    if (c && c !== '#000000') st.c = c;
  }
  const fmt = dv.getUint16(p + 2, true);
  const code = formats[fmt];
  if (fmt === 49 || code === '@') st.nf = 'txt';
  else if ((fmt >= 18 && fmt <= 21) || (fmt >= 45 && fmt <= 47) || (typeof code === 'string' && /h+:mm/i.test(code))) st.nf = 'time';
  else if (typeof code === 'string' && /mmmm/i.test(code)) st.nf = 'dlong';
  const al = u8[p + 6];
  const h = { 1: 'left', 2: 'center', 3: 'right', 5: 'justify', 6: 'center', 7: 'justify' }[al & 7];
  if (h) st.al = h;
  if (al & 8) st.wr = 1;
  const v = (al >> 4) & 7;
  if (v === 0) st.va = 'top';
  else if (v === 1) st.va = 'middle';
  const bs = dv.getUint32(p + 10, true);
  const bo = {};
  [['l', 0], ['r', 4], ['t', 8], ['b', 12]].forEach(([side, sh]) => {
    const code2 = XLS_LINE[(bs >>> sh) & 15];
    if (code2) bo[side] = code2;
  });
  if (Object.keys(bo).length) st.bo = bo;
  const pattern = dv.getUint32(p + 14, true) >>> 26;
  if (pattern) {
    const cols = dv.getUint16(p + 18, true);
    const fg = color(cols & 0x7f);
    const bg = color((cols >> 7) & 0x7f);
    const fill = fg || (pattern !== 1 ? bg : null);
    if (fill) st.bg = fill;
  }
  return Object.keys(st).length ? st : null;
}

function xlsSheet(u8, dv, s, styles, limit) {
  const lay = { name: s.name, styles: {}, merges: [], rowH: {}, colW: {}, dcw: null, frz: null, hr: {}, hc: {}, af: null,
    dv: [], ps: null, notes: {}, imgs: [] };
  const put = (r, c, xf) => {
    const st = styles[xf];
    if (st && r < OPEN_ROWS && c < OPEN_COLS) lay.styles[r + ',' + c] = st;
  };
  let std = null;
  let defw = null;
  let frozen = false;
  let pane = null;
  let setup = null;
  let fit = false;
  const mg = {};
  let grid = 0;
  let ctr = 0;
  // A sheet holding a chart carries the chart's own BOF ... EOF inside it: those are skipped, so
  // the sheet's records after the chart (panes, page setup) are still read.
  let p = s.pos;
  let depth = 0;
  let count = 0;
  while (p + 4 <= u8.length && count++ < limit) {
    const type = dv.getUint16(p, true);
    const len = dv.getUint16(p + 2, true);
    const at = p + 4;
    if (at + len > u8.length) throw new Error('record past the stream');
    p = at + len;
    if (type === 0x0809) {
      if (count > 1) depth++;
      continue;
    }
    if (type === 0x000a) {
      if (depth === 0) break;
      depth--;
      continue;
    }
    if (depth) continue;
    if (XLS_CELL.has(type) && len >= 6) {
      put(dv.getUint16(at, true), dv.getUint16(at + 2, true), dv.getUint16(at + 4, true));
    } else if (type === 0x00bd && len >= 6) {
      const r = dv.getUint16(at, true);
      const c0 = dv.getUint16(at + 2, true);
      const n = Math.floor((len - 6) / 6);
      for (let i = 0; i < n; i++) put(r, c0 + i, dv.getUint16(at + 4 + i * 6, true));
    } else if (type === 0x00be && len >= 6) {
      const r = dv.getUint16(at, true);
      const c0 = dv.getUint16(at + 2, true);
      const n = Math.floor((len - 6) / 2);
      for (let i = 0; i < n; i++) put(r, c0 + i, dv.getUint16(at + 4 + i * 2, true));
    } else if (type === 0x0208 && len >= 16) {
      const r = dv.getUint16(at, true);
      const h = dv.getUint16(at + 6, true);
      const flags = dv.getUint32(at + 12, true);
      if (r < OPEN_ROWS) {
        if (flags & 0x20) lay.hr[r] = 1;
        else if (flags & 0x40 && !(h & 0x8000)) lay.rowH[r] = Math.min(800, Math.max(8, Math.round(h / 20 * 4 / 3)));
      }
    } else if (type === 0x007d && len >= 10) {
      const lo = dv.getUint16(at, true);
      const hi = Math.min(dv.getUint16(at + 2, true), 1000);
      const w = dv.getUint16(at + 4, true);
      const hidden = dv.getUint16(at + 8, true) & 1;
      const px = Math.min(2000, Math.max(20, Math.round(w / 256 * 7 + 5)));
      for (let c = lo; c <= hi; c++) {
        lay.colW[c] = px;
        if (hidden && c <= lo + 200) lay.hc[c] = 1;
      }
    } else if (type === 0x0099 && len >= 2) {
      std = dv.getUint16(at, true);
    } else if (type === 0x0055 && len >= 2) {
      defw = dv.getUint16(at, true);
    } else if (type === 0x00e5 && len >= 2) {
      const n = dv.getUint16(at, true);
      if (2 + n * 8 > len) throw new Error('merges past the record');
      for (let i = 0; i < n; i++) {
        if (lay.merges.length >= OPEN_MERGES) {
          lay.mergesCut = (lay.mergesCut || 0) + n - i;
          break;
        }
        const q = at + 2 + i * 8;
        lay.merges.push([dv.getUint16(q, true), dv.getUint16(q + 4, true), dv.getUint16(q + 2, true), dv.getUint16(q + 6, true)]);
      }
    } else if (type === 0x023e && len >= 2) {
      frozen = !!(dv.getUint16(at, true) & 0x8);
    } else if (type === 0x0041 && len >= 4) {
      pane = { c: dv.getUint16(at, true), r: dv.getUint16(at + 2, true) };
    } else if (type === 0x00a1 && len >= 34) {
      setup = { paper: dv.getUint16(at, true), fw: dv.getUint16(at + 6, true), fh: dv.getUint16(at + 8, true),
        opt: dv.getUint16(at + 10, true) };
    } else if (type === 0x0081 && len >= 2) {
      fit = !!(dv.getUint16(at, true) & 0x100);
    } else if (type >= 0x0026 && type <= 0x0029 && len >= 8) {
      mg[type] = Math.round(dv.getFloat64(at, true) * 254) / 10;
    } else if (type === 0x002b && len >= 2) {
      grid = dv.getUint16(at, true) === 1 ? 1 : 0;
    } else if (type === 0x0083 && len >= 2) {
      ctr = dv.getUint16(at, true) === 1 ? 1 : 0;
    }
  }
  lay.dcw = std !== null ? Math.round(std / 256 * 7 + 5) : Math.round(((defw === null ? 8 : defw) + 0.43) * 7 + 5);
  if (frozen && pane && (pane.r || pane.c)) lay.frz = { r: Math.min(200, pane.r), c: Math.min(50, pane.c) };
  if (setup && !(setup.opt & 0x4)) {
    lay.ps = { sz: XL_PAPER[setup.paper] || 'A4', or: setup.opt & 0x2 ? 'p' : 'l',
      fit: fit ? (setup.fh === 0 ? 'w' : 'p') : '', rep: 0, grid, ctr,
      mt: mg[0x28] === undefined ? 19 : mg[0x28], mb: mg[0x29] === undefined ? 19 : mg[0x29],
      ml: mg[0x26] === undefined ? 18 : mg[0x26], mr: mg[0x27] === undefined ? 18 : mg[0x27] };
  }
  return lay;
}
