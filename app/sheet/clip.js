// The cell clipboard: copies inside the page keep cells and styles; the system clipboard gets the
// displayed values as tab-separated text.

let CLIP = null;
// Timer of the keyboard fallback: some engines send no clipboard event to an element that is not
// editable, so Ctrl+C, X and V act on their own when no event followed the key.
let CLIPWAIT = 0;

function clipFallback(key) {
  clearTimeout(CLIPWAIT);
  CLIPWAIT = setTimeout(() => {
    CLIPWAIT = 0;
    if (key === 'v') {
      if (CLIP) pasteAt(null, false);
    } else {
      copySel(key === 'x');
      toast(key === 'x' ? 'Dipotong' : 'Disalin');
    }
  }, 80);
}

function valText(v) {
  if (v === null || v === undefined || isErr(v)) return '';
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  if (typeof v === 'number') return fmtG(v);
  return String(v);
}

// Copies (at most 5000 rows and 200 columns of) the selection; cutting also removes its cells.
function copySel(cut) {
  const sh = cur();
  const si = S.sheet.active;
  const n = norm();
  const r2 = Math.min(n.r2, n.r1 + 4999);
  const c2 = Math.min(n.c2, n.c1 + 199);
  const data = [];
  const vals = [];
  const lines = [];
  newPass();
  histQuiet(() => {
    for (let r = n.r1; r <= r2; r++) {
      const dr = [];
      const vr = [];
      const tr = [];
      for (let c = n.c1; c <= c2; c++) {
        const cell = sh.cells[CK(r, c)];
        dr.push(cell ? JSON.parse(JSON.stringify(cell)) : null);
        const v = cell ? cellVal(si, r, c) : null;
        vr.push(valText(v));
        tr.push(cell ? disp(v, cell.s && cell.s.nf, cell.v) : '');
      }
      data.push(dr);
      vals.push(vr);
      lines.push(tr.join('\t'));
    }
  });
  const text = lines.join('\n');
  CLIP = { data, vals, r: n.r1, c: n.c1, text };
  CPMARK = { si, r1: n.r1, c1: n.c1, r2, c2 };
  if (cut) {
    pushHist();
    const live = cur();
    eachSel((r, c) => { delete live.cells[CK(r, c)]; });
    sheetChanged();
  } else renderSel();
  return text;
}

function clipNorm(t) {
  return String(t).replace(/\r/g, '').replace(/\n$/, '');
}

// Pastes the internal copy (text absent or equal to it) or outside text at the selection.
function pasteAt(text, valuesOnly) {
  const sh = cur();
  const n = norm();
  const internal = CLIP && (text == null || clipNorm(text) === clipNorm(CLIP.text));
  if (!internal && text == null) return;
  pushHist();
  const live = cur();
  const inSheet = (r, c) => r >= 0 && c >= 0 && r < sh.rows && c < sh.cols;
  if (internal) {
    const h = CLIP.data.length;
    const w = h ? CLIP.data[0].length : 0;
    const sh2 = n.r2 - n.r1 + 1;
    const sw = n.c2 - n.c1 + 1;
    const tile = (sh2 > h || sw > w) && sh2 % h === 0 && sw % w === 0 && sh2 * sw <= 200000;
    const th = tile ? sh2 : h;
    const tw = tile ? sw : w;
    for (let i = 0; i < th; i++) {
      for (let j = 0; j < tw; j++) {
        const r = n.r1 + i;
        const c = n.c1 + j;
        if (!inSheet(r, c)) continue;
        const key = CK(r, c);
        const src = CLIP.data[i % h][j % w];
        if (valuesOnly) {
          const v = CLIP.vals[i % h][j % w];
          const cell = live.cells[key];
          if (cell) arLoose(cell, v);
          if (v === '') {
            if (cell && !styleEmpty(cell.s)) cell.v = '';
            else if (cell) delete live.cells[key];
          } else if (cell) cell.v = v;
          else live.cells[key] = { v };
          continue;
        }
        if (!src) { delete live.cells[key]; continue; }
        const copy = JSON.parse(JSON.stringify(src));
        if (isFormula(copy.v)) copy.v = shiftF(copy.v, r - (CLIP.r + (i % h)), c - (CLIP.c + (j % w)));
        live.cells[key] = copy;
      }
    }
    SEL = { r1: n.r1, c1: n.c1, r2: Math.min(sh.rows - 1, n.r1 + th - 1), c2: Math.min(sh.cols - 1, n.c1 + tw - 1) };
  } else {
    const rows = clipNorm(text).split('\n').map((l) => l.split('\t'));
    let maxW = 0;
    rows.forEach((cells, i) => {
      maxW = Math.max(maxW, cells.length);
      cells.forEach((t, j) => {
        const r = A.r + i;
        const c = A.c + j;
        if (!inSheet(r, c)) return;
        // An empty pasted cell empties the target, fill and all, as an empty copied cell does.
        if (t === '') delete live.cells[CK(r, c)];
        else storeEntry(live, r, c, t);
      });
    });
    SEL = { r1: A.r, c1: A.c, r2: Math.min(sh.rows - 1, A.r + rows.length - 1), c2: Math.min(sh.cols - 1, A.c + maxW - 1) };
  }
  sheetChanged();
}

function gridHasFocus() {
  const w = gridWrap();
  return !!w && document.activeElement === w && !editing && S.app === 'sheet';
}

// Copy and cut through the toolbar or menu: the text also goes to the system clipboard.
function copyToSystem(cut) {
  const text = copySel(cut);
  try {
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).catch(() => {});
  } catch (e) { /* the internal copy still works */ }
  toast(cut ? 'Dipotong' : 'Disalin');
}

function clipEvent(e) {
  if (!gridHasFocus() || SIMG) return;
  clearTimeout(CLIPWAIT);
  CLIPWAIT = 0;
  e.preventDefault();
  const text = copySel(e.type === 'cut');
  if (e.clipboardData) e.clipboardData.setData('text/plain', text);
  toast(e.type === 'cut' ? 'Dipotong' : 'Disalin');
}

function pasteEvent(e) {
  if (!gridHasFocus()) return;
  clearTimeout(CLIPWAIT);
  CLIPWAIT = 0;
  e.preventDefault();
  const dt = e.clipboardData;
  const file = dt && [...(dt.files || [])].find((f) => /^image\//.test(f.type));
  if (file) {
    if (typeof readImage !== 'function') return;
    Promise.resolve(readImage(file)).then((im) => {
      if (im && im.src) sheetAddImage(im);
      else toast('Gambar tidak bisa ditempel');
    }).catch(() => toast('Gambar tidak bisa ditempel'));
    return;
  }
  const text = dt ? dt.getData('text/plain') : '';
  if (!text && !CLIP) return;
  pasteAt(text || null, false);
}
