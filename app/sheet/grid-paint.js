// Painting one grid cell: its text, inline style, borders and conditional formats.

const CFTYPES = ['gt', 'lt', 'ge', 'le', 'eq', 'ne', 'bt', 'tx', 'dup', 'uniq', 'top', 'bot', 'avgA', 'avgB',
  'blank', 'nblank', 'bar', 'scale'];
const CFNAMES = {
  gt: 'Lebih besar dari', lt: 'Lebih kecil dari', ge: 'Lebih besar atau sama dengan',
  le: 'Lebih kecil atau sama dengan', eq: 'Sama dengan', ne: 'Tidak sama dengan', bt: 'Di antara',
  tx: 'Teks berisi', dup: 'Nilai ganda (duplikat)', uniq: 'Nilai unik', top: 'N nilai terbesar',
  bot: 'N nilai terkecil', avgA: 'Di atas rata-rata', avgB: 'Di bawah rata-rata', blank: 'Sel kosong',
  nblank: 'Sel tidak kosong', bar: 'Bilah data', scale: 'Skala warna (merah–kuning–hijau)',
};
const CFPRESET = [
  { label: 'Isian merah muda, teks merah tua', st: { bg: '#ffc7ce', c: '#9c0006' } },
  { label: 'Isian kuning, teks cokelat', st: { bg: '#ffeb9c', c: '#9c5700' } },
  { label: 'Isian hijau, teks hijau tua', st: { bg: '#c6efce', c: '#006100' } },
  { label: 'Isian merah', st: { bg: '#ff8080' } },
  { label: 'Teks merah', st: { c: '#c00000' } },
  { label: 'Teks merah tebal', st: { c: '#c00000', b: 1 } },
  { label: 'Isian biru muda', st: { bg: '#ddebf7' } },
];
const BW = { 1: 1, 2: 2, 3: 3, 4: 3 };
const BCOL = '#1f1f1f';

function cellBo(cell) {
  const s = cell && cell.s;
  if (!s) return null;
  if (s.bo) return s.bo;
  return s.bd ? BD_ALL : null;
}

function boSide(sh, r, c, side) {
  const b = cellBo(sh.cells[CK(r, c)]);
  return (b && b[side]) | 0;
}

// Borders a cell (or the merge anchored there) draws: its own bottom and right edges with the
// heavier of the two facing codes, and top and left only on the sheet's first row and column.
function effB(sh, r, c) {
  const m = sh === GEO.sh ? mAt(r, c) : (sh.merges || []).find((q) => r >= q[0] && r <= q[2] && c >= q[1] && c <= q[3]);
  const r2 = m && m[0] === r && m[1] === c ? m[2] : r;
  const c2 = m && m[0] === r && m[1] === c ? m[3] : c;
  const o = { t: 0, b: 0, l: 0, r: 0 };
  for (let x = c; x <= c2; x++) {
    o.b = Math.max(o.b, boSide(sh, r2, x, 'b'), boSide(sh, r2 + 1, x, 't'));
    if (r === 0) o.t = Math.max(o.t, boSide(sh, 0, x, 't'));
  }
  for (let y = r; y <= r2; y++) {
    o.r = Math.max(o.r, boSide(sh, y, c2, 'r'), boSide(sh, y, c2 + 1, 'l'));
    if (c === 0) o.l = Math.max(o.l, boSide(sh, y, 0, 'l'));
  }
  return o;
}

function bdCSS(b, print, fill) {
  if (!b) return '';
  let s = '';
  if (print) {
    for (const [side, name] of [['t', 'top'], ['b', 'bottom'], ['l', 'left'], ['r', 'right']]) {
      if (b[side]) s += 'border-' + name + ':' + BW[b[side]] + 'px ' + (b[side] === 3 ? 'double' : 'solid') + ' #000;';
    }
    return s;
  }
  const gap = fill || '#fff';
  const sh = [];
  const own = (code, dx, dy) => {
    if (code === 2) sh.push('inset ' + dx + 'px ' + dy + 'px 0 ' + BCOL);
    else if (code === 4) sh.push('inset ' + dx * 2 + 'px ' + dy * 2 + 'px 0 ' + BCOL);
    else if (code === 3) sh.push('inset ' + dx + 'px ' + dy + 'px 0 ' + gap, 'inset ' + dx * 2 + 'px ' + dy * 2 + 'px 0 ' + BCOL);
  };
  if (b.b) { s += 'border-bottom-color:' + BCOL + ';'; own(b.b, 0, -1); }
  if (b.r) { s += 'border-right-color:' + BCOL + ';'; own(b.r, -1, 0); }
  const lead = (code, dx, dy) => {
    if (code === 3) sh.push('inset ' + dx + 'px ' + dy + 'px 0 ' + BCOL, 'inset ' + dx * 2 + 'px ' + dy * 2 + 'px 0 ' + gap, 'inset ' + dx * 3 + 'px ' + dy * 3 + 'px 0 ' + BCOL);
    else sh.push('inset ' + dx * BW[code] + 'px ' + dy * BW[code] + 'px 0 ' + BCOL);
  };
  if (b.t) lead(b.t, 0, 1);
  if (b.l) lead(b.l, 1, 0);
  if (sh.length) s += 'box-shadow:' + sh.join(',') + ';';
  return s;
}

function cfText(v) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'number') return fmtG(v);
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  if (isErr(v)) return v.err;
  return String(v);
}

function cfEmpty(v) {
  return v === null || v === undefined || v === '';
}

// Statistics of one rule's values, gathered once per repaint.
function cfStats(sh, si, rule) {
  let st = CFC.get(rule);
  if (st) return st;
  const q = rule.r;
  // Rules over the same rectangle share one gathering.
  const rk = si + ':' + q.join(',');
  st = CFC.get(rk);
  if (st) {
    CFC.set(rule, st);
    return st;
  }
  const r2 = Math.min(q[2], q[0] + 20000, sh.rows - 1);
  const c2 = Math.min(q[3], q[1] + 200, sh.cols - 1);
  const nums = [];
  const texts = new Map();
  const take = (r, c) => {
    const v = cellVal(si, r, c);
    if (typeof v === 'number') nums.push(v);
    if (!cfEmpty(v)) {
      const t = cfText(v).toLowerCase();
      texts.set(t, (texts.get(t) || 0) + 1);
    }
  };
  const area = (r2 - q[0] + 1) * (c2 - q[1] + 1);
  const keys = Object.keys(sh.cells);
  if (area <= keys.length) {
    for (let r = q[0]; r <= r2; r++) for (let c = q[1]; c <= c2; c++) if (sh.cells[CK(r, c)]) take(r, c);
  } else {
    for (const k of keys) {
      const r = CKR(k);
      const c = CKC(k);
      if (r >= q[0] && r <= r2 && c >= q[1] && c <= c2) take(r, c);
    }
  }
  const sorted = nums.slice().sort((a, b) => a - b);
  const n = sorted.length;
  st = { nums, sorted, texts, min: n ? sorted[0] : 0, max: n ? sorted[n - 1] : 0,
    mean: n ? nums.reduce((a, b) => a + b, 0) / n : 0, median: n ? sorted[Math.floor(n / 2)] : 0 };
  CFC.set(rule, st);
  CFC.set(rk, st);
  return st;
}

function cfMix(a, b, t) {
  const p = (h, i) => parseInt(h.slice(1 + i * 2, 3 + i * 2), 16);
  let out = '#';
  for (let i = 0; i < 3; i++) out += Math.round(p(a, i) * (1 - t) + p(b, i) * t).toString(16).padStart(2, '0');
  return out;
}

function cfOperand(a) {
  const t = a == null ? '' : String(a);
  return lit(normInput(t).v);
}

function cfHit(rule, v, st) {
  const n = typeof v === 'number' ? v : null;
  const a = lit(rule.a == null ? '' : String(rule.a));
  const b = lit(rule.b == null ? '' : String(rule.b));
  const isN = (x) => typeof x === 'number';
  switch (rule.t) {
    case 'gt': return n !== null && isN(a) && n > a;
    case 'lt': return n !== null && isN(a) && n < a;
    case 'ge': return n !== null && isN(a) && n >= a;
    case 'le': return n !== null && isN(a) && n <= a;
    case 'eq':
    case 'ne': {
      if (cfEmpty(v)) return false;
      // The operand is kept as typed and read the way a typed cell is ("1.500", "12,5", dates).
      const e = cfOperand(rule.a);
      const same = isN(e) ? n === e : cfText(v).toLowerCase() === String(rule.a == null ? '' : rule.a).toLowerCase();
      return rule.t === 'eq' ? same : !same;
    }
    case 'bt': return n !== null && isN(a) && isN(b) && Math.min(a, b) <= n && n <= Math.max(a, b);
    case 'tx': return !cfEmpty(v) && String(rule.a || '') !== '' && cfText(v).toLowerCase().includes(String(rule.a).toLowerCase());
    case 'dup':
    case 'uniq': {
      if (cfEmpty(v)) return false;
      const k = st().texts.get(cfText(v).toLowerCase()) || 0;
      return rule.t === 'dup' ? k > 1 : k === 1;
    }
    case 'top':
    case 'bot': {
      if (n === null) return false;
      const N = Math.max(1, !isN(a) || a === 0 ? 10 : Math.round(a));
      const s = st().sorted;
      if (!s.length) return false;
      if (rule.t === 'top') return n >= (s.length < N ? s[0] : s[s.length - N]);
      return n <= (s.length < N ? s[s.length - 1] : s[N - 1]);
    }
    case 'avgA': return n !== null && n > st().mean;
    case 'avgB': return n !== null && n < st().mean;
    case 'blank': return cfEmpty(v);
    case 'nblank': return !cfEmpty(v);
    default: return false;
  }
}

// Conditional-format result for one cell: {bg, c, b, bar}.
function cfStyle(sh, si, r, c, v) {
  let out = null;
  for (const rule of sh.cf || []) {
    const q = rule.r;
    if (!q || r < q[0] || r > q[2] || c < q[1] || c > q[3]) continue;
    if (r > q[0] + 2000 || c > q[1] + 100) continue;
    const st = () => cfStats(sh, si, rule);
    if (rule.t === 'bar' || rule.t === 'scale') {
      if (typeof v !== 'number') continue;
      const s = st();
      out = out || {};
      if (rule.t === 'bar') {
        const lo = Math.min(0, s.min);
        const spanV = s.max - lo || 1;
        out.bar = Math.round(Math.max(0, (v - lo) / spanV) * 100);
      } else if (v <= s.median) {
        const t = s.median === s.min ? 1 : (v - s.min) / (s.median - s.min);
        out.bg = cfMix('#f8696b', '#ffeb84', t);
        out.bgFix = 1;
      } else {
        const t = s.max === s.median ? 1 : (v - s.median) / (s.max - s.median);
        out.bg = cfMix('#ffeb84', '#63be7b', t);
        out.bgFix = 1;
      }
      continue;
    }
    if (!cfHit(rule, v, st)) continue;
    out = out || {};
    const rs = rule.st || {};
    if (rs.bg && out.bg === undefined) out.bg = rs.bg;
    if (rs.c && out.c === undefined) out.c = rs.c;
    if (rs.b && out.b === undefined) out.b = 1;
  }
  return out;
}

function cellCSS(sh, r, c, cell, value, print) {
  const s = (cell && cell.s) || {};
  let css = '';
  if (s.b) css += 'font-weight:700;';
  if (s.i) css += 'font-style:italic;';
  const deco = [s.u ? 'underline' : '', s.st ? 'line-through' : ''].filter(Boolean).join(' ');
  if (deco) css += 'text-decoration:' + deco + ';';
  const si = S.sheet.sheets.indexOf(sh);
  const cf = !print && sh.cf && sh.cf.length ? cfStyle(sh, si, r, c, value) : null;
  let color = s.c || (isErr(value) ? '#c62828' : '');
  let fill = s.bg || '';
  if (cf) {
    if (cf.c) color = cf.c;
    if (cf.b) css += 'font-weight:700;';
    if (cf.bg) fill = cf.bg;
  }
  if (color) css += 'color:' + color + ';';
  if (fill) css += 'background-color:' + fill + ';';
  if (cf && cf.bar !== undefined) {
    css += 'background-image:linear-gradient(90deg,#8fb4e3 0,#8fb4e3 ' + cf.bar + '%,transparent ' + cf.bar + '%);';
  }
  if (s.ff) css += 'font-family:' + fontCSS(s.ff) + ';';
  if (s.fs) css += 'font-size:' + s.fs + 'pt;';
  let al = s.al;
  if (!al) {
    if (typeof value === 'number') al = 'right';
    else if (typeof value === 'boolean' || isErr(value)) al = 'center';
  }
  if (al) css += 'text-align:' + al + ';';
  if (s.va) {
    css += 'vertical-align:' + s.va + ';';
    if (!print) css += 'justify-content:' + ({ top: 'flex-start', bottom: 'flex-end' }[s.va] || 'center') + ';';
  }
  css += bdCSS(effB(sh, r, c), print, fill);
  return css;
}

function cellText(cell, value) {
  if (!cell) return '';
  const v = cell.v;
  if (SHOWF && typeof v === 'string' && v.length > 1 && v[0] === '=') return v;
  return disp(value, cell.s && cell.s.nf, v);
}

// Markup of one drawn cell. sp: merge piece anchored here; top/left: frozen offsets; crit: filter
// criteria when the cell heads a filtered column.
function cellHtml(sh, si, r, c, sp, top, left, crit) {
  const k = CK(r, c);
  const cell = sh.cells[k];
  let attrs = '';
  let cls = '';
  let css = '';
  let text = '';
  // Rows are laid out as blocks, so a cell carries its own width; a merge covers the rows below.
  let size = 'width:' + (sp ? sp.w : colWd(sh, c)) + 'px;';
  if (sp) {
    if (sp.rs > 1) attrs += ' rowspan="' + sp.rs + '"';
    if (sp.cs > 1) attrs += ' colspan="' + sp.cs + '"';
    if (sp.rs > 1) { size += 'height:' + sp.h + 'px;'; cls += ' mg'; }
  }
  const m = sp && sp.m;
  const src = m ? CK(m[0], m[1]) : k;
  const srcCell = m ? sh.cells[src] : cell;
  const sr = m ? m[0] : r;
  const sc = m ? m[1] : c;
  const needPaint = srcCell || (sh.cf && sh.cf.length) || boSide(sh, r + 1, c, 't') || boSide(sh, r, c + 1, 'l');
  if (needPaint) {
    const value = srcCell && srcCell.v !== '' && srcCell.v != null ? cellVal(si, sr, sc) : null;
    css = cellCSS(sh, sr, sc, srcCell, value, false);
    if (!m || sp.anchorIn || !winHasAnchor(m)) text = cellText(srcCell, value);
    const s = (srcCell && srcCell.s) || {};
    if (s.wr) cls += ' wr';
    else if (!m && typeof value === 'string' && value !== '' && (!s.al || s.al === 'left')) {
      const right = sh.cells[CK(r, c + 1)];
      if (!right || right.v === '' || right.v == null) cls += ' ovf';
    }
    if (srcCell && srcCell.n) {
      cls += ' hn';
      attrs += ' title="' + esc(srcCell.n) + '"';
    }
  }
  // Frozen rows stick as whole rows; frozen columns stick cell by cell.
  if (left !== undefined) {
    cls += ' fz';
    if (c === GEO.lastFzC) cls += ' fze';
    css += 'left:' + left + 'px;';
  }
  let extra = '';
  if (crit) {
    cls += ' fhd';
    const on = Array.isArray(crit[c]) ? ' on' : '';
    extra = '<button class="fbtn' + on + '" data-fc="' + c + '" title="Filter" tabindex="-1">▾</button>';
  }
  let body = esc(text);
  // Text that could grow the row is held in a box of the row's height, so rows keep their size.
  if (body && (cls.includes(' wr') || (srcCell && srcCell.s && srcCell.s.fs > 14) || body.includes('\n'))) {
    const h = Math.max(1, (sp && sp.rs > 1 ? sp.h : rowHt(sh, r)) - 1);
    body = '<div class="cx" style="max-height:' + h + 'px">' + body + '</div>';
  }
  return '<td' + (cls ? ' class="' + cls.trim() + '"' : '') + ' style="' + size + esc(css) + '"' + attrs + '>' + body + extra + '</td>';
}

function winHasAnchor(m) {
  return winHas(m[0], m[1]);
}
