// The selection and what follows it: overlays, name box, formula bar, header tint, toolbar state,
// status line, and the frozen-pane lines.

// The spreadsheet is on screen (not behind the home or notes view).
function sheetShown() {
  return !!S && S.app === 'sheet' && !(typeof onHome === 'function' && onHome());
}

function cellRef(r, c) { return COLN(c) + (r + 1); }

function rangeRef(n) {
  return n.r1 === n.r2 && n.c1 === n.c2 ? cellRef(n.r1, n.c1) : cellRef(n.r1, n.c1) + ':' + cellRef(n.r2, n.c2);
}

// Moves the active cell to its merge's anchor and grows the selection over every merge it touches,
// keeping the direction the user selected in.
function fixSel() {
  const sh = cur();
  A.r = Math.max(0, Math.min(A.r, sh.rows - 1));
  A.c = Math.max(0, Math.min(A.c, sh.cols - 1));
  const am = mAt(A.r, A.c);
  if (am) A = { r: am[0], c: am[1] };
  const s = SEL;
  for (const k of ['r1', 'r2']) s[k] = Math.max(0, Math.min(s[k], sh.rows - 1));
  for (const k of ['c1', 'c2']) s[k] = Math.max(0, Math.min(s[k], sh.cols - 1));
  const down = s.r2 >= s.r1;
  const right = s.c2 >= s.c1;
  for (let pass = 0; pass < 50; pass++) {
    const n = norm(s);
    let g = { ...n };
    for (const m of mergesIn(n.r1, n.c1, n.r2, n.c2)) {
      g.r1 = Math.min(g.r1, m[0]); g.c1 = Math.min(g.c1, m[1]);
      g.r2 = Math.max(g.r2, m[2]); g.c2 = Math.max(g.c2, m[3]);
    }
    if (g.r1 === n.r1 && g.c1 === n.c1 && g.r2 === n.r2 && g.c2 === n.c2) break;
    s.r1 = down ? g.r1 : g.r2; s.r2 = down ? g.r2 : g.r1;
    s.c1 = right ? g.c1 : g.c2; s.c2 = right ? g.c2 : g.c1;
  }
}

function placeBox(el, rc, out) {
  if (!el) return;
  if (!rc) { el.hidden = true; return; }
  el.hidden = false;
  el.style.left = rc.x - out + 'px';
  el.style.top = rc.y - out + 'px';
  el.style.width = rc.w + out * 2 + 'px';
  el.style.height = rc.h + out * 2 + 'px';
}

function frozenPart(n) {
  return n.r2 < GEO.frR || n.c2 < GEO.frC;
}

// Draws the selection and what follows it; placeOnly (scrolling with frozen panes or an open
// editor) only re-places the overlays.
function renderSel(placeOnly) {
  if (!GEO.sh || !gridEl()) return;
  if (GEO.sh !== cur()) { buildGrid(); return; }
  fixSel();
  const n = norm();
  const box = document.getElementById('selbox');
  placeBox(box, rectOf(n.r1, n.c1, n.r2, n.c2), 1);
  if (box) box.classList.toggle('fzs', frozenPart(n));
  let cp = document.getElementById('cpbox');
  if (CPMARK && CPMARK.si === S.sheet.active) {
    if (!cp) {
      cp = document.createElement('div');
      cp.id = 'cpbox';
      cp.className = 'cpbox';
      gridWrap().appendChild(cp);
    }
    placeBox(cp, rectOf(CPMARK.r1, CPMARK.c1, CPMARK.r2, CPMARK.c2), 1);
  } else if (cp) cp.hidden = true;
  const fh = document.getElementById('fillh');
  const rc = rectOf(n.r1, n.c1, n.r2, n.c2);
  if (fh) {
    fh.hidden = !rc || editing;
    if (rc) { fh.style.left = rc.x + rc.w - 6 + 'px'; fh.style.top = rc.y + rc.h - 6 + 'px'; }
  }
  const dvb = document.getElementById('dvbtn');
  if (dvb) {
    const ac = rectOf(A.r, A.c, A.r, A.c);
    const m = mAt(A.r, A.c);
    const ar = m ? rectOf(m[0], m[1], m[2], m[3]) : ac;
    const show = !editing && !!dvAt(A.r, A.c) && !!ar;
    dvb.hidden = !show;
    if (show) { dvb.style.left = ar.x + ar.w + 2 + 'px'; dvb.style.top = ar.y + ar.h / 2 - 10 + 'px'; }
  }
  if (placeOnly === true) {
    if (typeof placeSheetImgs === 'function') placeSheetImgs();
    if (editing && typeof placeEditor === 'function') placeEditor();
    return;
  }
  const name = document.getElementById('cellName');
  if (name && document.activeElement !== name) name.value = rangeRef(n);
  const fb = document.getElementById('fInput');
  if (fb && document.activeElement !== fb && !editing) fb.value = editTxt(cur().cells[CK(A.r, A.c)]);
  headTint(n);
  if (typeof placeSheetImgs === 'function') placeSheetImgs();
  if (editing && typeof placeEditor === 'function') placeEditor();
  updSheetTb();
  if (sheetShown()) histQuiet(sheetStatus);
}

// Tints the drawn header cells of the selected columns (at most 301) and rows (at most 501).
function headTint(n) {
  const t = gridEl();
  if (!t) return;
  const cOk = n.c2 - n.c1 <= 300;
  const rOk = n.r2 - n.r1 <= 500;
  for (const th of t.querySelectorAll('th[data-c]')) {
    const c = +th.dataset.c;
    th.classList.toggle('hl', cOk && c >= n.c1 && c <= n.c2);
  }
  for (const [r, tr] of ROWEL) tr.firstElementChild.classList.toggle('hl', rOk && r >= n.r1 && r <= n.r2);
}

function fmt2(x) {
  if (typeof NF !== 'undefined' && NF && NF.n2 && NF.n2.format) return NF.n2.format(x);
  return x.toLocaleString('id-ID', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

// Stored cells of a sheet. A map is counted once, after the first paint (counting a large sheet
// takes a while); afterwards the undo steps keep the figure current.
let COUNTWAIT = 0;

function storedCount(sh) {
  const raw = histRaw(sh.cells);
  const n = histCount(raw);
  if (n !== null) return n;
  if (!COUNTWAIT) {
    COUNTWAIT = setTimeout(() => {
      COUNTWAIT = 0;
      if (!S.sheet) return;
      const live = histRaw(cur().cells);
      if (!HCOUNT.has(live)) HCOUNT.set(live, Object.keys(live).length);
      if (sheetShown()) histQuiet(sheetStatus);
    }, 600);
  }
  return '…';
}

function sheetStatus() {
  const el = document.getElementById('stL');
  if (!el || !S.sheet) return;
  const sh = cur();
  const n = norm();
  if (n.r1 === n.r2 && n.c1 === n.c2) {
    el.textContent = S.sheet.sheets.length + ' lembar · ' + storedCount(sh) + ' sel terisi';
    return;
  }
  let sum = 0;
  let nums = 0;
  let count = 0;
  const si = S.sheet.active;
  const area = (n.r2 - n.r1 + 1) * (n.c2 - n.c1 + 1);
  if (area <= 200000) {
    newPass();
    const take = (r, c) => {
      const v = cellVal(si, r, c);
      if (v === null || v === '' || v === undefined) return;
      count++;
      if (typeof v === 'number') { sum += v; nums++; }
    };
    const keys = area > 20000 ? Object.keys(sh.cells) : null;
    if (keys && keys.length < area) {
      for (const k of keys) {
        const r = CKR(k);
        const c = CKC(k);
        if (r >= n.r1 && r <= n.r2 && c >= n.c1 && c <= n.c2) take(r, c);
      }
    } else {
      for (let r = n.r1; r <= n.r2; r++) for (let c = n.c1; c <= n.c2; c++) if (sh.cells[CK(r, c)]) take(r, c);
    }
  }
  el.textContent = 'Jumlah: ' + fmt2(sum) + ' · Rata-rata: ' + (nums ? fmt2(sum / nums) : '–') + ' · Hitung: ' + count;
}

function updSheetTb() {
  const tb = document.getElementById('tb-sheet');
  if (!tb || !S.sheet) return;
  const sh = cur();
  const cell = sh.cells[CK(A.r, A.c)];
  const s = (cell && cell.s) || {};
  for (const k of ['b', 'i', 'u', 'st', 'wr']) {
    const b = tb.querySelector('[data-c="' + k + '"]');
    if (b) b.classList.toggle('on', !!s[k]);
  }
  for (const b of tb.querySelectorAll('[data-c="al"]')) b.classList.toggle('on', b.dataset.v === s.al);
  const mb = tb.querySelector('[data-c="merge"]');
  if (mb) mb.classList.toggle('on', !!mAt(A.r, A.c));
  const pb = tb.querySelector('[data-c="painter"]');
  if (pb) pb.classList.toggle('on', !!PAINT);
  const fb = tb.querySelector('[data-c="filter"]');
  if (fb) fb.classList.toggle('on', !!sh.af);
  const sel = (id, v) => {
    const el = document.getElementById(id);
    if (!el) return;
    if (![...el.options].some((o) => o.value === v)) {
      if (id === 'sNf') v = '';
      else {
        const o = document.createElement('option');
        o.value = v;
        o.textContent = v;
        el.appendChild(o);
      }
    }
    el.value = v;
  };
  sel('sNf', s.nf || '');
  sel('sFf', s.ff || 'Calibri');
  sel('sFs', String(s.fs || 11));
}

// The frozen panes are sticky cells drawn by drawWin; this writes their edge lines.
function applyFreeze() {
  const st = document.getElementById('frzStyle');
  if (st) {
    st.textContent = GEO.frR || GEO.frC
      ? '#grid tr.fzl>*{border-bottom:2px solid #8b97aa}#grid .fze{border-right:2px solid #8b97aa}'
      : '';
  }
  const hs = document.getElementById('hidStyle');
  if (hs) hs.textContent = '';
}
