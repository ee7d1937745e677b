// Charts from sheet ranges: reading the range, guessing labels and series, drawing the seven chart
// types as SVG, and keeping chart pictures on the sheets current with their data.
//
// Every text that reaches the SVG comes from cells, sheet files or the user: it goes through
// chText (valid XML characters only, whole code points) and esc.

const CHT_OK = ['bar', 'sbar', 'hbar', 'line', 'area', 'pie', 'radar'];
const CHT_NAMES = { bar: 'Batang', sbar: 'Kolom bertumpuk', hbar: 'Batang mendatar bertumpuk', line: 'Garis', area: 'Area',
  pie: 'Lingkaran', radar: 'Radar (jaring laba-laba)' };
const PAL = ['#2f5ec4', '#e07b39', '#1b9a6a', '#c43d6b', '#7a5cc4', '#b8961c', '#3aa0c8', '#7d7d7d'];
// A chart reads at most this many rows and columns of its range, from the top-left.
const CH_ROWS = 200;
const CH_COLS = 50;
const CH_FONT = 'Segoe UI, Roboto, Arial, sans-serif';
// Headers that name a label column when they start with one of these words.
const LBLNAME = new RegExp('^(?:nama|name|bulan|month|tahun|year|tanggal|tgl|date|periode|period|kelas|class|hari|day|' +
  'minggu|week|kategori|category|item|barang|produk|product|keterangan|uraian|label|wilayah|daerah|kota|jurusan|mapel|' +
  'mata pelajaran)(?![\\p{L}\\p{N}_])', 'u');
// Whole headers of numbering columns.
const NOCOL = new Set(['no', 'no.', 'nomor', 'no urut', 'no. urut', '#', 'nr', 'num', 'number', 'id', 'kode', 'code']);

// --- reading values -------------------------------------------------------------------------------

const CHN_ID = /^-?\d{1,3}(?:\.\d{3})+(?:,\d+)?$/;
const CHN_COMMA = /^-?\d+,\d+$/;
const CHN_EN = /^-?\d{1,3}(?:,\d{3})+(?:\.\d+)?$/;
const CHN_PLAIN = /^-?\d+(?:\.\d+)?$/;

// A number out of a cell value as people write them ("Rp 1.500.000", "12,5%", "1,234.50"), or null.
function chNum(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string') return null;
  let t = v.replace(/^\s*(?:rp\.?)?/i, '').replace(/\s+/g, '');
  if (!t) return null;
  const pct = t.endsWith('%');
  if (pct) t = t.slice(0, -1);
  if (CHN_ID.test(t)) t = t.replace(/\./g, '').replace(',', '.');
  else if (CHN_COMMA.test(t)) t = t.replace(',', '.');
  else if (CHN_EN.test(t)) t = t.replace(/,/g, '');
  if (!CHN_PLAIN.test(t)) return null;
  const n = Number(t);
  if (!Number.isFinite(n)) return null;
  return pct ? n / 100 : n;
}

// Blank texts are told by a pattern (this page's String.prototype.trim is a slow replacement).
const CH_BLANK = /^\s*$/;
const chIsText = (v) => typeof v === 'string' && !CH_BLANK.test(v) && chNum(v) === null;
const chEmpty = (v) => v === '' || v === null || v === undefined || (typeof v === 'string' && CH_BLANK.test(v));

// A cell value as a label text.
function chLabel(v) {
  if (typeof v === 'number') return fmtG(v).replace('.', ',');
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  return v === null || v === undefined ? '' : String(v);
}

// Text fit for XML: whole code points, no characters XML cannot carry (a lone surrogate or a
// control character would make the picture fail to load).
function chText(v) {
  return String(v === null || v === undefined ? '' : v)
    .replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD')
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, '');
}

// Shortens a text to n - 1 characters and "…", counting code points.
function cut(text, n) {
  const cps = Array.from(chText(text));
  return cps.length > n ? cps.slice(0, n - 1).join('') + '…' : cps.join('');
}

// The chart fields of a stored record (type, axis names, series names), with their limits.
function chExtra(o) {
  const src = o && typeof o === 'object' ? o : {};
  const txt = (v, n) => (v === null || v === undefined ? '' : Array.from(chText(v)).slice(0, n).join(''));
  const out = { type: CHT_OK.includes(src.type) ? src.type : 'bar', xt: txt(src.xt, 80), yt: txt(src.yt, 80) };
  if (Array.isArray(src.sn) && src.sn.some((x) => x !== null && x !== undefined && String(x) !== '')) {
    out.sn = src.sn.slice(0, 50).map((x) => (x === null || x === undefined || String(x) === '' ? null : txt(x, 80)));
  }
  return out;
}

// --- the range and its data -----------------------------------------------------------------------

// A source range with its ends in order, inside the chart's row and column cap.
function chRange(R) {
  const n = (v) => Math.max(0, Math.floor(Number(v)) || 0);
  const r1 = Math.min(n(R.r1), n(R.r2));
  const c1 = Math.min(n(R.c1), n(R.c2));
  return { si: n(R.si), r1, c1, r2: Math.min(Math.max(n(R.r1), n(R.r2)), r1 + CH_ROWS - 1),
    c2: Math.min(Math.max(n(R.c1), n(R.c2)), c1 + CH_COLS - 1) };
}

function chartRange() {
  const n = norm();
  return chRange({ si: S.sheet.active, r1: n.r1, c1: n.c1, r2: n.r2, c2: n.c2 });
}

// A cell's value for a chart: scalars, empty cells as the empty text, dates as they are shown.
function chCell(si, sh, r, c) {
  let v = scal(cellVal(si, r, c));
  if (v === null || v === undefined || isErr(v)) return '';
  if (typeof v === 'number') {
    const cell = sh.cells[CK(r, c)];
    const nf = cell && cell.s && cell.s.nf;
    if (nf === 'date' || nf === 'dlong' || nf === 'time' || (!nf && cell && typeof cell.v === 'string' && DISP_DATE_FNS.test(cell.v))) {
      v = disp(v, nf, cell.v);
    }
  }
  return v;
}

function chartGrid(R) {
  if (!R || !S.sheet) return null;
  const q = chRange(R);
  const sh = S.sheet.sheets[q.si];
  if (!sh) return null;
  const r2 = Math.min(q.r2, sh.rows - 1);
  const c2 = Math.min(q.c2, sh.cols - 1);
  if (r2 < q.r1 || c2 < q.c1) return null;
  const grid = histQuiet(() => {
    const out = [];
    for (let r = q.r1; r <= r2; r++) {
      const row = [];
      for (let c = q.c1; c <= c2; c++) row.push(chCell(q.si, sh, r, c));
      out.push(row);
    }
    return out;
  });
  while (grid.length && grid[grid.length - 1].every(chEmpty)) grid.pop();
  if (!grid.length) return null;
  let w = grid[0].length;
  while (w > 1 && grid.every((row) => chEmpty(row[w - 1]))) w--;
  return grid.map((row) => row.slice(0, w));
}

function chartAutoBy(grid) {
  if (!grid || grid.length < 2 || grid[0].length <= 2) return 'col';
  const firstCol = grid.slice(1).map((row) => row[0]);
  const firstRow = grid[0].slice(1);
  if (!firstCol.every(chIsText) || !firstRow.every(chIsText)) return 'col';
  return grid[0].length > grid.length ? 'row' : 'col';
}

const chTranspose = (g) => g[0].map((_, j) => g.map((row) => row[j]));

function chartData(R, by) {
  let grid = chartGrid(R);
  if (!grid) return null;
  const dir = by === 'row' || by === 'col' ? by : chartAutoBy(grid);
  if (dir === 'row') grid = chTranspose(grid);
  const ncol = grid[0].length;
  // Each cell read once: its number (or null) and whether it is a text.
  const nums = grid.map((row) => row.map(chNum));
  const texts = grid.map((row, i) => row.map((v, j) => nums[i][j] === null && typeof v === 'string' && !CH_BLANK.test(v)));
  let head = null;
  if (grid.length >= 2) {
    for (let j = 0; j < ncol && !head; j++) {
      if (!texts[0][j]) continue;
      for (let i = 1; i < grid.length; i++) if (nums[i][j] !== null) { head = grid[0].map(chLabel); break; }
    }
  }
  const b0 = head ? 1 : 0;
  const nb = grid.length - b0;
  if (!nb) return null;
  const colOf = (m, j) => { const out = []; for (let i = b0; i < grid.length; i++) out.push(m[i][j]); return out; };
  const info = [];
  for (let j = 0; j < ncol; j++) {
    const v = colOf(grid, j);
    const n = colOf(nums, j);
    const t = colOf(texts, j);
    const hdr = head ? String(head[j]).trim().toLowerCase() : '';
    info.push({ v, n, hdr, noHead: NOCOL.has(hdr), anyNum: n.some((x) => x !== null),
      allText: t.some(Boolean) && v.every((x, i) => t[i] || chEmpty(x)),
      running: n.length >= 2 && (n[0] === 0 || n[0] === 1) && n.every((x, i) => x !== null && (i === 0 || x === n[i - 1] + 1)) });
  }
  let label = info.findIndex((c) => c.allText);
  if (label < 0 && ncol > 1) {
    if (head && LBLNAME.test(info[0].hdr) && !info[0].noHead) label = 0;
    else if (info[0].n.every((x) => x !== null && Number.isInteger(x) && x >= 1900 && x <= 2100)) label = 0;
  }
  const skip = info.map((c, j) => j === label || c.noHead || c.allText || (j === 0 && ncol > 1 && !head && c.running));
  if (label < 0) label = info.findIndex((c, j) => skip[j] && (c.noHead || c.running));
  const labels = label >= 0 ? info[label].v.map(chLabel) : Array.from({ length: nb }, (_, i) => String(i + 1));
  const series = [];
  info.forEach((c, j) => {
    if (skip[j] || !c.anyNum) return;
    const name = head && String(head[j]).trim() ? String(head[j]) : 'Seri ' + (series.length + 1);
    series.push({ name, vals: c.n.map((x) => (x === null ? 0 : x)) });
  });
  if (!series.length) return null;
  return { labels, series, by: dir };
}

// Chart data with the user's series names.
function chD(ch) {
  if (!ch || !ch.R) return null;
  const d = chartData(ch.R, ch.by);
  if (!d) return null;
  if (Array.isArray(ch.sn)) d.series.forEach((s, i) => { if (ch.sn[i]) s.name = String(ch.sn[i]); });
  return d;
}

// --- drawing --------------------------------------------------------------------------------------

function niceStep(x) {
  const e = x > 0 ? Math.pow(10, Math.floor(Math.log10(x))) : 1;
  for (const m of [1, 2, 2.5, 5, 10]) if (m >= x / e - 1e-9) return e * m;
  return e * 10;
}

const chR = (v) => Math.round(v * 10) / 10;
const chClean = (v) => parseFloat(v.toPrecision(12));

// A tick value in compact Indonesian notation ("1,5 rb", "2 jt") with the fraction digits the value
// needs (0,02 and 1,25 rb stay exact), never more than four.
function chTick(v) {
  const a = Math.abs(v);
  const unit = a >= 1000 ? Math.pow(1000, Math.min(4, Math.floor(Math.log10(a) / 3))) : 1;
  const m = String(chClean(a / unit));
  const dot = m.indexOf('.');
  const d = dot < 0 || /e/i.test(m) ? 0 : Math.min(4, m.length - dot - 1);
  return new Intl.NumberFormat('id-ID', { notation: 'compact', maximumFractionDigits: Math.max(1, d) }).format(v);
}

// The scale of the value axis: {min, max, step, ticks}.
function chScale(type, data) {
  let max = -Infinity;
  let min = Infinity;
  if (type === 'sbar' || type === 'hbar') {
    data.labels.forEach((_, i) => {
      let p = 0;
      let n = 0;
      for (const s of data.series) { const v = s.vals[i] || 0; if (v > 0) p += v; else n += v; }
      max = Math.max(max, p);
      min = Math.min(min, n);
    });
  } else {
    for (const s of data.series) for (const v of s.vals) { max = Math.max(max, v); min = Math.min(min, v); }
  }
  max = Math.max(Number.isFinite(max) ? max : 0, 0);
  min = Math.min(Number.isFinite(min) ? min : 0, 0);
  if (max === min) max = min + 1;
  const step = niceStep((max - min) / 5);
  max = Math.ceil(max / step - 1e-9) * step;
  min = Math.floor(min / step + 1e-9) * step;
  const n = Math.round((max - min) / step);
  const ticks = [];
  for (let i = 0; i <= n; i++) ticks.push(chClean(min + i * step));
  return { min: chClean(min), max: chClean(max), step, ticks };
}

function chT(x, y, text, attrs) {
  return '<text x="' + chR(x) + '" y="' + chR(y) + '"' + (attrs ? ' ' + attrs : '') + '>' + esc(chText(text)) + '</text>';
}

// Point markers of one series: white dots outlined in its colour. The dot is one marker placed on
// every point of the series' line, so a long series costs one shape instead of one per point; the
// dots are painted in point order after the line, as separate circles would be. id names the marker
// (unique in the picture); attrs are the line's own attributes (a radar's dots ride on a line
// without stroke over its points).
function chDots(pts, r, col, width, id, attrs) {
  const c = r + width;
  let s = '<marker id="' + id + '" markerUnits="userSpaceOnUse" markerWidth="' + 2 * c + '" markerHeight="' + 2 * c +
    '" refX="' + c + '" refY="' + c + '"><circle cx="' + c + '" cy="' + c + '" r="' + r + '" fill="#fff" stroke="' + col +
    '" stroke-width="' + width + '"/></marker>';
  const url = '="url(#' + id + ')"';
  // A single point gets its dot once (start and end would fall on it both).
  s += '<polyline points="' + pts.join(' ') + '" ' + attrs + ' marker-start' + url + (pts.length > 1 ? ' marker-mid' + url + ' marker-end' + url : '') + '/>';
  return s;
}

function chLegend(series, x, top) {
  let s = '';
  series.forEach((ser, i) => {
    const name = cut(ser.name, 20);
    s += '<rect x="' + chR(x) + '" y="' + (top + 2) + '" width="13" height="13" rx="2" fill="' + PAL[i % 8] + '"/>';
    s += chT(x + 19, top + 13, name, 'font-size="13" fill="#333"');
    x += 30 + 7.4 * Array.from(name).length;
  });
  return s;
}

function chPie(data, W, H, top) {
  const vals = data.series[0].vals;
  let total = vals.reduce((a, v) => a + (v > 0 ? v : 0), 0);
  if (!(total > 0)) total = 1;
  const cx = 0.36 * W;
  const cy = (H + top) / 2;
  const r = Math.max(1, Math.min(0.28 * W, (H - top - 20) / 2));
  const at = (a, k) => chR(cx + Math.cos(a) * r * k) + ',' + chR(cy + Math.sin(a) * r * k);
  let s = '';
  let a0 = -Math.PI / 2;
  const marks = [];
  vals.forEach((v, i) => {
    if (!(v > 0)) return;
    const f = v / total;
    const col = PAL[i % 8];
    if (f >= 1 - 1e-12) {
      s += '<circle cx="' + chR(cx) + '" cy="' + chR(cy) + '" r="' + chR(r) + '" fill="' + col + '" stroke="#fff" stroke-width="2"/>';
    } else {
      const a1 = a0 + f * 2 * Math.PI;
      s += '<path d="M' + chR(cx) + ',' + chR(cy) + ' L' + at(a0, 1) + ' A' + chR(r) + ',' + chR(r) + ' 0 ' + (f > 0.5 ? 1 : 0) +
        ' 1 ' + at(a1, 1) + ' Z" fill="' + col + '" stroke="#fff" stroke-width="2"/>';
    }
    const mid = a0 + f * Math.PI;
    if (f > 0.05) {
      marks.push(chT(cx + Math.cos(mid) * r * 0.64, cy + Math.sin(mid) * r * 0.64 + 5, Math.round(f * 100) + '%',
        'font-size="14" font-weight="bold" fill="#fff" text-anchor="middle"'));
    }
    a0 += f * 2 * Math.PI;
  });
  s += marks.join('');
  data.labels.slice(0, 14).forEach((lb, i) => {
    const y = top + 16 + i * 24;
    s += '<rect x="' + chR(0.7 * W) + '" y="' + (y - 11) + '" width="13" height="13" rx="2" fill="' + PAL[i % 8] + '"/>';
    s += chT(0.7 * W + 19, y, cut(lb, 22), 'font-size="13" fill="#333"');
  });
  return s;
}

function chRadar(data, W, H, top, legend) {
  const sc = chScale('radar', data);
  const T = top + legend + 30;
  const rad = Math.max(1, Math.min((H - T - 34) / 2, 0.3 * W));
  const cx = W / 2;
  const cy = T + (H - T - 34) / 2;
  const n = data.labels.length;
  const ang = (i) => (-90 + (i * 360) / n) * Math.PI / 180;
  const pt = (i, k) => chR(cx + Math.cos(ang(i)) * k) + ',' + chR(cy + Math.sin(ang(i)) * k);
  const rOf = (v) => ((v - sc.min) / (sc.max - sc.min)) * rad;
  let s = '';
  for (const v of sc.ticks) {
    if (v <= sc.min) continue;
    const k = rOf(v);
    if (n <= 2) s += '<circle cx="' + chR(cx) + '" cy="' + chR(cy) + '" r="' + chR(k) + '" fill="none" stroke="#e3e3e3"/>';
    else s += '<polygon points="' + data.labels.map((_, i) => pt(i, k)).join(' ') + '" fill="none" stroke="#e3e3e3"/>';
    s += chT(cx + 4, cy - k + 12, chTick(v), 'font-size="11" fill="#888"');
  }
  data.labels.forEach((lb, i) => {
    s += '<line x1="' + chR(cx) + '" y1="' + chR(cy) + '" x2="' + pt(i, rad).replace(',', '" y2="') + '" stroke="#d6d6d6"/>';
    const c = Math.cos(ang(i));
    const anchor = Math.abs(c) < 0.2 ? 'middle' : c > 0 ? 'start' : 'end';
    const x = cx + c * (rad + 14);
    const y = cy + Math.sin(ang(i)) * (rad + 14) + 4;
    s += chT(x, y, cut(lb, 16), 'font-size="12" fill="#444" text-anchor="' + anchor + '"');
  });
  data.series.forEach((ser, si) => {
    const col = PAL[si % 8];
    const pts = ser.vals.map((v, i) => pt(i, Math.max(0, rOf(v))));
    s += '<polygon points="' + pts.join(' ') + '" fill="' + col + '" fill-opacity="0.18" stroke="' + col + '" stroke-width="2.5"/>';
    s += chDots(pts, 3.5, col, 2, 'chd' + si, 'fill="none" stroke="none"');
  });
  return s;
}

// Bar, stacked column, horizontal stacked bar, line and area: axes, grid, ticks and the marks.
function chAxes(type, data, W, H, top, legend, xt, yt) {
  const horiz = type === 'hbar';
  const sc = chScale(type, data);
  const n = data.labels.length;
  const bottomName = horiz ? yt : xt;
  const leftName = horiz ? xt : yt;
  const longest = data.labels.reduce((m, lb) => Math.max(m, Array.from(cut(lb, 22)).length), 0);
  const left = (horiz ? Math.min(170, Math.max(50, 16 + 7 * longest)) : 64) + (leftName ? 24 : 0);
  const bottom = 56 + (bottomName ? 22 : 0);
  const T = top + legend;
  const x0 = left;
  const x1 = W - 24;
  const y0 = T;
  const y1 = H - bottom;
  const pw = Math.max(1, x1 - x0);
  const ph = Math.max(1, y1 - y0);
  const span = sc.max - sc.min;
  const vx = (v) => x0 + ((v - sc.min) / span) * pw;
  const vy = (v) => y1 - ((v - sc.min) / span) * ph;
  let s = '';
  for (const v of sc.ticks) {
    const stroke = v === 0 ? '#888' : '#e3e3e3';
    if (horiz) {
      const x = chR(vx(v));
      s += '<line x1="' + x + '" y1="' + chR(y0) + '" x2="' + x + '" y2="' + chR(y1) + '" stroke="' + stroke + '"/>';
      s += chT(vx(v), y1 + 18, chTick(v), 'font-size="12" fill="#666" text-anchor="middle"');
    } else {
      const y = chR(vy(v));
      s += '<line x1="' + chR(x0) + '" y1="' + y + '" x2="' + chR(x1) + '" y2="' + y + '" stroke="' + stroke + '"/>';
      s += chT(x0 - 8, vy(v) + 4, chTick(v), 'font-size="12" fill="#666" text-anchor="end"');
    }
  }
  const base = Math.min(sc.max, Math.max(sc.min, 0));
  if (horiz) {
    const band = ph / n;
    const k = Math.ceil(n / Math.max(1, Math.floor(ph / 18)));
    const bh = band * 0.66;
    data.labels.forEach((lb, i) => {
      const y = y0 + band * i + (band - bh) / 2;
      let p = 0;
      let q = 0;
      data.series.forEach((ser, j) => {
        const v = ser.vals[i] || 0;
        if (!v) return;
        const a = v > 0 ? p : q + v;
        const b = v > 0 ? p + v : q;
        if (v > 0) p += v; else q += v;
        s += '<rect x="' + chR(vx(a)) + '" y="' + chR(y) + '" width="' + chR(Math.max(0, vx(b) - vx(a))) + '" height="' +
          chR(bh) + '" fill="' + PAL[j % 8] + '" stroke="#fff" stroke-width="1"/>';
      });
      if (i % k === 0) s += chT(x0 - 8, y0 + band * i + band / 2 + 4, cut(lb, 22), 'font-size="12" fill="#444" text-anchor="end"');
    });
  } else {
    const band = pw / n;
    const k = Math.ceil(n / Math.max(1, Math.floor(pw / 70)));
    const cxOf = (i) => x0 + band * i + band / 2;
    data.labels.forEach((lb, i) => {
      if (i % k === 0) s += chT(cxOf(i), y1 + 18, cut(lb, 12), 'font-size="12" fill="#444" text-anchor="middle"');
    });
    const ns = data.series.length;
    if (type === 'bar') {
      const group = band * 0.72;
      const bw = group / ns;
      data.series.forEach((ser, j) => {
        s += '<g fill="' + PAL[j % 8] + '">';
        ser.vals.forEach((v, i) => {
          const x = cxOf(i) - group / 2 + bw * j + 1;
          const ya = vy(Math.max(v, base));
          const yb = vy(Math.min(v, base));
          s += '<rect x="' + chR(x) + '" y="' + chR(ya) + '" width="' + chR(Math.max(1, bw - 2)) + '" height="' + chR(yb - ya) + '" rx="2"/>';
        });
        s += '</g>';
      });
    } else if (type === 'sbar') {
      const bw = band * 0.6;
      data.labels.forEach((_, i) => {
        let p = 0;
        let q = 0;
        data.series.forEach((ser, j) => {
          const v = ser.vals[i] || 0;
          if (!v) return;
          const a = v > 0 ? p + v : q;
          const b = v > 0 ? p : q + v;
          if (v > 0) p += v; else q += v;
          s += '<rect x="' + chR(cxOf(i) - bw / 2) + '" y="' + chR(vy(a)) + '" width="' + chR(bw) + '" height="' +
            chR(Math.max(0, vy(b) - vy(a))) + '" fill="' + PAL[j % 8] + '" stroke="#fff" stroke-width="1"/>';
        });
      });
    } else {
      const area = type === 'area';
      data.series.forEach((ser, j) => {
        const col = PAL[j % 8];
        const pts = ser.vals.map((v, i) => chR(cxOf(i)) + ',' + chR(vy(v)));
        if (area) {
          const yb = chR(vy(base));
          s += '<polygon points="' + chR(cxOf(0)) + ',' + yb + ' ' + pts.join(' ') + ' ' + chR(cxOf(n - 1)) + ',' + yb +
            '" fill="' + col + '" fill-opacity="0.28"/>';
        }
        const line = 'fill="none" stroke="' + col + '" stroke-width="' + (area ? 2.5 : 3) + '" stroke-linejoin="round"';
        if (!area || n <= 24) s += chDots(pts, area ? 3 : 4, col, 2.5, 'chd' + j, line);
        else s += '<polyline points="' + pts.join(' ') + '" ' + line + '/>';
      });
    }
  }
  if (bottomName) s += chT(x0 + pw / 2, H - 12, bottomName, 'font-size="13" font-weight="600" fill="#444" text-anchor="middle"');
  if (leftName) {
    const y = y0 + ph / 2;
    s += chT(18, y, leftName, 'font-size="13" font-weight="600" fill="#444" text-anchor="middle" transform="rotate(-90 18 ' + chR(y) + ')"');
  }
  return s;
}

function chartSVG(type, data, title, W = 720, H = 420, options = {}) {
  const t = CHT_OK.includes(type) ? type : 'bar';
  const xt = options && options.xt ? String(options.xt) : '';
  const yt = options && options.yt ? String(options.yt) : '';
  const ttl = title === null || title === undefined ? '' : String(title);
  let s = '<svg xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H + '" viewBox="0 0 ' + W + ' ' + H +
    '" font-family="' + CH_FONT + '"><rect width="' + W + '" height="' + H + '" fill="#fff"/>';
  let top = 24;
  if (ttl) {
    s += chT(24, 34, ttl, 'font-size="19" font-weight="bold" fill="#1d1d1f"');
    top = 54;
  }
  if (!data || !data.series || !data.series.length || !data.labels.length) return s + '</svg>';
  const legend = data.series.length > 1 || t === 'pie' ? 26 : 0;
  if (t === 'pie') return s + chPie(data, W, H, top) + '</svg>';
  if (t === 'radar') {
    if (legend) s += chLegend(data.series, 24, top);
    return s + chRadar(data, W, H, top, legend) + '</svg>';
  }
  const leftName = t === 'hbar' ? xt : yt;
  if (legend) {
    const longest = data.labels.reduce((m, lb) => Math.max(m, Array.from(cut(lb, 22)).length), 0);
    const left = (t === 'hbar' ? Math.min(170, Math.max(50, 16 + 7 * longest)) : 64) + (leftName ? 24 : 0);
    s += chLegend(data.series, left, top);
  }
  return s + chAxes(t, data, W, H, top, legend, xt, yt) + '</svg>';
}

function chSVG(ch, data) {
  return chartSVG(ch.type, data, ch.title, 720, 420, { xt: ch.xt, yt: ch.yt });
}

// --- sheet charts kept current --------------------------------------------------------------------

let CHT_TIMER = 0;
// The redraw in progress (a promise) and whether a change came in while it ran.
let CHT_RUN = null;
let CHT_AGAIN = false;

function chartsSoon() {
  clearTimeout(CHT_TIMER);
  CHT_TIMER = setTimeout(chartsRun, 500);
}

// One redraw at a time: a timer that fires while one runs has the next one start when it ends.
function chartsRun() {
  CHT_TIMER = 0;
  if (CHT_RUN) { CHT_AGAIN = true; return CHT_RUN; }
  CHT_AGAIN = false;
  CHT_RUN = chartsRedraw().catch((e) => console.error(e)).finally(() => {
    CHT_RUN = null;
    if (CHT_AGAIN && !CHT_TIMER) chartsRun();
  });
  return CHT_RUN;
}

// The chart picture of the workbook with this id, wherever it is now (an undo puts copies in place).
function chFind(wb, id) {
  for (const sh of wb.sheets) for (const im of sh.imgs || []) if (im.id === id) return im;
  return null;
}

// What a chart's picture depends on apart from its data.
const chLook = (ch) => JSON.stringify([ch.type, ch.title, ch.xt, ch.yt, ch.by, ch.R]);

async function chartsRedraw() {
  const wb = S.sheet;
  if (!wb) return;
  const ids = [];
  for (const sh of wb.sheets) for (const im of sh.imgs || []) if (im.ch) ids.push(im.id);
  let changed = false;
  for (const id of ids) {
    if (S.sheet !== wb) return;
    const im = chFind(wb, id);
    if (!im || !im.ch) continue;
    const data = chD(im.ch);
    if (!data) continue;
    const sig = JSON.stringify(data);
    if (sig === im.ch.sig) continue;
    const look = chLook(im.ch);
    let png;
    try {
      png = await svgToPng(chSVG(im.ch, data), 720, 420);
    } catch (e) {
      continue;
    }
    // The workbook may have moved on while the picture was drawn: only a picture that still shows
    // exactly this data takes it; anything newer is the next run's.
    if (S.sheet !== wb) return;
    const live = chFind(wb, id);
    if (!live || !live.ch || chLook(live.ch) !== look) { CHT_AGAIN = true; continue; }
    const now = chD(live.ch);
    if (!now || JSON.stringify(now) !== sig) { CHT_AGAIN = true; continue; }
    live.src = png;
    live.ch.sig = sig;
    changed = true;
  }
  if (changed) {
    if (S.app === 'sheet' && typeof renderSheetImgs === 'function' && document.getElementById('gridwrap')) renderSheetImgs();
    persistLater();
  }
}

// Rows or columns of sheet si were inserted (n > 0) or deleted at at (m: the shift's axis map):
// chart ranges over that sheet follow. A range deleted whole leaves its picture as last drawn,
// no longer linked.
function chartsShift(si, rows, m) {
  for (const sh of S.sheet.sheets) {
    for (const im of sh.imgs || []) {
      if (!im.ch || !im.ch.R || im.ch.R.si !== si) continue;
      const R = im.ch.R;
      const s = rows ? m.span(R.r1, R.r2) : m.span(R.c1, R.c2);
      if (!s) { delete im.ch; continue; }
      im.ch.R = rows ? { ...R, r1: s[0], r2: s[1] } : { ...R, c1: s[0], c2: s[1] };
    }
  }
}

// The sheet list changed (moved, deleted, duplicated): chart ranges follow their sheets. before is
// the list as it was; a duplicate's own charts follow the copy. A chart whose source sheet is gone
// stays as last drawn, no longer linked.
function chartsSheetsChanged(before, copy, from) {
  const list = S.sheet.sheets;
  const to = before.map((sh) => list.indexOf(sh));
  for (const sh of list) {
    for (const im of sh.imgs || []) {
      if (!im.ch || !im.ch.R) continue;
      const old = im.ch.R.si;
      let si = old >= 0 && old < to.length ? to[old] : -1;
      if (sh === copy && old === from) si = list.indexOf(copy);
      if (si < 0) delete im.ch;
      else if (si !== old) im.ch.R = { ...im.ch.R, si };
    }
  }
}
