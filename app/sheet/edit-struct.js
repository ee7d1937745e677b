// Sheet structure: inserting and deleting rows and columns (with every dependent structure and
// formula rewritten), and sorting.

function emptyParseCache() {
  if (typeof FCACHE !== 'undefined' && FCACHE && typeof FCACHE.clear === 'function') FCACHE.clear();
}

// Maps positions along one axis for an insertion (n > 0) or deletion (n < 0) at index at.
function axisMap(at, n) {
  const count = Math.abs(n);
  const e = at + count - 1;
  const point = (p) => {
    if (n > 0) return p >= at ? p + n : p;
    if (p > e) return p - count;
    return p >= at ? null : p;
  };
  const span = (p1, p2) => {
    if (n > 0) return [p1 >= at ? p1 + n : p1, p2 >= at ? p2 + n : p2];
    if (p1 >= at && p2 <= e) return null;
    const q1 = p1 > e ? p1 - count : p1 >= at ? at : p1;
    const q2 = p2 > e ? p2 - count : p2 >= at ? at - 1 : p2;
    return q2 < q1 ? null : [q1, q2];
  };
  return { point, span, e, count };
}

function rekey(obj, point) {
  const out = {};
  for (const k of Object.keys(obj || {})) {
    const p = point(+k);
    if (p !== null) out[p] = obj[k];
  }
  return out;
}

// A rectangle [r1, c1, r2, c2] after the shift, or null when nothing of it remains.
function shiftRect(q, rows, m) {
  const i = rows ? 0 : 1;
  const s = m.span(q[i], q[i + 2]);
  if (!s) return null;
  const out = q.slice();
  out[i] = s[0];
  out[i + 2] = s[1];
  return out;
}

// An array formula's range moves and is deleted only whole: its cells show their places in one
// result, so a row or column inserted, deleted or sorted through it would leave cells showing
// another place's value (or their last one). Such changes are refused, as spreadsheet programs do.
const AR_PART = 'Tidak bisa mengubah sebagian rumus array';

// The ranges [r1, c1, r2, c2] of the array formulas of a sheet.
function arRanges(sh) {
  const out = [];
  const raw = histRaw(sh.cells);
  for (const k of Object.keys(raw)) {
    const cell = raw[k];
    if (!cell || !Array.isArray(cell.ar) || !isFormula(cell.v)) continue;
    const r = CKR(k);
    const c = CKC(k);
    out.push([r, c, r + cell.ar[0] - 1, c + cell.ar[1] - 1]);
  }
  return out;
}

// Whether inserting (n > 0) or deleting (n < 0) rows or columns at `at` cuts an array formula's
// range: an insertion inside it, a deletion of part of it.
function arCutByShift(sh, rows, at, n) {
  const i = rows ? 0 : 1;
  const e = at + Math.abs(n) - 1;
  return arRanges(sh).some((q) => (n > 0 ? at > q[i] && at <= q[i + 2] : at <= q[i + 2] && e >= q[i] && !(at <= q[i] && e >= q[i + 2])));
}

// Whether sorting rows r1..r2 across columns c1..c2 moves part of an array formula's range: only a
// range of one row lying whole within the columns moves with its row.
function arCutBySort(sh, r1, r2, c1, c2) {
  return arRanges(sh).some((q) => q[0] <= r2 && q[2] >= r1 && q[1] <= c2 && q[3] >= c1 && !(q[0] === q[2] && q[1] >= c1 && q[3] <= c2));
}

function shiftRC(axis, at, n) {
  if (!n) return;
  const rows = axis === 'r';
  if (arCutByShift(cur(), rows, at, n)) {
    toast(AR_PART);
    return;
  }
  // A sheet larger than the stored limit would lose its far rows or columns at the next load.
  if (n > 0 && (rows ? cur().rows + n > ROWS_MAX : cur().cols + n > COLS_MAX)) {
    toast(rows ? 'Lembar maksimal ' + NF.n0.format(ROWS_MAX) + ' baris' : 'Lembar maksimal ' + NF.n0.format(COLS_MAX) + ' kolom');
    return;
  }
  const m = axisMap(at, n);
  pushHist();
  const wb = S.sheet;
  const si = wb.active;
  const sh = cur();
  const name = String(sh.name).toLowerCase();
  // Formulas of every sheet: references to this sheet follow the shift. A range whose two ends
  // both fall in a deleted band is gone, so it becomes #REF! rather than pointing at other cells.
  const mine = (ref, inActive) => (ref.sheet == null ? inActive : String(ref.sheet).toLowerCase() === name);
  const fix = (f, inActive) => {
    // Whole-column ranges move with inserted and deleted columns (rows leave them as they are).
    if (!rows) {
      f = mapColRanges(f, (x) => {
        if (!mine(x, inActive)) return x;
        const s = m.span(x.c1, x.c2);
        return s && { c1: s[0], c2: s[1] };
      });
    }
    const gone = [];
    mapRefs(f, (ref) => {
      gone.push(mine(ref, inActive) && m.point(rows ? ref.r : ref.c) === null ? ref : null);
      return { r: ref.r, c: ref.c };
    });
    let i = 0;
    return mapRefs(f, (ref) => {
      const k = i++;
      if (!mine(ref, inActive)) return { r: ref.r, c: ref.c };
      let q = m.point(rows ? ref.r : ref.c);
      if (q === null) {
        const whole = (ref.start && gone[k + 1] && gone[k + 1].end) || (ref.end && gone[k - 1] && gone[k - 1].start);
        if (whole) return null;
        if (ref.start) q = at;
        else if (ref.end) q = Math.max(0, at - 1);
        else return null;
      }
      return rows ? { r: q, c: ref.c } : { r: ref.r, c: q };
    });
  };
  wb.sheets.forEach((other, i) => {
    if (i === si) return;
    const raw = histRaw(other.cells);
    for (const k of Object.keys(raw)) {
      const cell = raw[k];
      if (!cell || !isFormula(cell.v)) continue;
      const v = fix(cell.v, false);
      if (v !== cell.v) other.cells[k] = { ...JSON.parse(JSON.stringify(cell)), v };
    }
  });
  // This sheet's cells move to a new map; the old one stays as the undo step recorded it.
  const raw = histRaw(sh.cells);
  const moved = {};
  for (const k of Object.keys(raw)) {
    let r = CKR(k);
    let c = CKC(k);
    const p = m.point(rows ? r : c);
    if (p === null) continue;
    if (rows) r = p; else c = p;
    let cell = raw[k];
    if (cell && isFormula(cell.v)) {
      const v = fix(cell.v, true);
      if (v !== cell.v) cell = { ...JSON.parse(JSON.stringify(cell)), v };
    }
    moved[CK(r, c)] = cell;
  }
  sh.cells = moved;
  for (const im of sh.imgs || []) {
    const p = rows ? im.r : im.c;
    const q = n > 0 ? (p >= at ? p + n : p) : p > m.e ? p - m.count : p >= at ? at : p;
    if (rows) im.r = q; else im.c = q;
  }
  chartsShift(si, rows, m);
  sh.merges = (sh.merges || []).map((q) => {
    if (n < 0) {
      const i = rows ? 0 : 1;
      if (q[i] >= at && q[i + 2] <= m.e) return null;
    }
    return shiftRect(q, rows, m);
  }).filter((q) => q && (q[0] !== q[2] || q[1] !== q[3]));
  sh.cf = (sh.cf || []).map((rule) => {
    const q = shiftRect(rule.r, rows, m);
    return q ? { ...rule, r: q } : null;
  }).filter(Boolean);
  sh.dv = (sh.dv || []).map((d) => {
    const q = shiftRect(d.r, rows, m);
    return q ? { ...d, r: q } : null;
  }).filter(Boolean);
  if (rows) {
    sh.rowH = rekey(sh.rowH, m.point);
    sh.hr = rekey(sh.hr, m.point);
    if (sh.af) {
      const r = m.point(sh.af.r);
      if (r === null) sh.af = null;
      else {
        const old = sh.af;
        sh.af = { ...old, r };
        // The range's last row follows its rows; deleting it ends the range at the row above.
        if (Number.isInteger(old.r2)) {
          const s = m.span(old.r, old.r2);
          sh.af.r2 = Math.max(r, s ? s[1] : r);
        }
      }
    }
    sh.rows = Math.max(1, sh.rows + n);
  } else {
    sh.colW = rekey(sh.colW, m.point);
    sh.hc = rekey(sh.hc, m.point);
    if (sh.af) {
      const s = m.span(sh.af.c1, sh.af.c2);
      sh.af = s ? { ...sh.af, c1: s[0], c2: s[1], crit: rekey(sh.af.crit, m.point) } : null;
    }
    sh.cols = Math.max(1, sh.cols + n);
  }
  emptyParseCache();
  A = { r: Math.min(A.r, sh.rows - 1), c: Math.min(A.c, sh.cols - 1) };
  SEL = { r1: A.r, c1: A.c, r2: A.r, c2: A.c };
  buildGrid();
  persistSoon();
}

function lastEntry(sh) {
  let r = -1;
  let c = -1;
  const raw = histRaw(sh.cells);
  for (const k of Object.keys(raw)) {
    const cell = raw[k];
    if (!cell || cell.v === '' || cell.v == null) continue;
    r = Math.max(r, CKR(k));
    c = Math.max(c, CKC(k));
  }
  return { r, c };
}

// A formula that a sort moves by dr rows follows its row as a copy would: its relative references
// into the sorted rows shift by dr. Absolute rows, rows outside the sorted band and other sheets stay.
function sortMoveF(v, dr, r1, r2, sheetName) {
  if (!dr || typeof v !== 'string' || v[0] !== '=') return v;
  const own = String(sheetName).toLowerCase();
  return mapRefs(v, (x) => {
    if (x.ar || x.r < r1 || x.r > r2 || (x.sheet !== null && x.sheet.toLowerCase() !== own)) return { r: x.r, c: x.c };
    return x.r + dr < 0 ? null : { r: x.r + dr, c: x.c };
  });
}

// Puts the rows `order` (old row indices, in their new order) at r1, r1 + 1, ... across the
// columns c1..c2 of sheet sh; formulas move with their rows.
function sortPlace(sh, order, r1, c1, c2) {
  const raw = histRaw(sh.cells);
  const r2 = r1 + order.length - 1;
  const taken = order.map((from, i) => {
    const row = [];
    for (let c = c1; c <= c2; c++) {
      const cell = raw[CK(from, c)];
      const v = cell ? sortMoveF(cell.v, r1 + i - from, r1, r2, sh.name) : null;
      row.push(cell && v !== cell.v ? Object.assign({}, cell, { v }) : cell);
    }
    return row;
  });
  taken.forEach((row, i) => row.forEach((cell, j) => {
    const k = CK(r1 + i, c1 + j);
    if (cell) sh.cells[k] = cell;
    else delete sh.cells[k];
  }));
}

function sortSel(descending) {
  const n = norm();
  if (n.r1 === n.r2) { toast('Pilih beberapa baris untuk diurutkan'); return; }
  const sh = cur();
  const si = S.sheet.active;
  const last = lastEntry(sh);
  const r2 = Math.min(n.r2, last.r);
  let c1 = n.c1;
  let c2 = n.c2;
  if (c1 === c2) { c1 = 0; c2 = Math.max(0, last.c); }
  newPass();
  const keyOf = (r) => histQuiet(() => cellVal(si, r, A.c));
  let r1 = n.r1;
  if (r2 > r1) {
    const k0 = keyOf(r1);
    const k1 = keyOf(r1 + 1);
    if (typeof k0 === 'string' && k0 !== '' && typeof k1 === 'number') r1++;
  }
  if (r2 <= r1 - 1) { toast(descending ? 'Diurutkan turun' : 'Diurutkan naik'); return; }
  if (arCutBySort(sh, r1, r2, c1, c2)) { toast(AR_PART); return; }
  const rowsList = [];
  for (let r = r1; r <= r2; r++) rowsList.push({ r, k: keyOf(r) });
  const empty = (k) => k === null || k === undefined || k === '';
  rowsList.sort((a, b) => {
    const ea = empty(a.k);
    const eb = empty(b.k);
    if (ea || eb) return ea === eb ? a.r - b.r : ea ? 1 : -1;
    const d = cmpv(a.k, b.k);
    return (descending ? -d : d) || a.r - b.r;
  });
  pushHist();
  sortPlace(cur(), rowsList.map((x) => x.r), r1, c1, c2);
  sheetChanged();
  toast(descending ? 'Diurutkan turun' : 'Diurutkan naik');
}
