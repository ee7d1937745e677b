// The fill handle: numeric series, fill lists, numbered texts, and repeating with moved formulas.

const FILL_LISTS = [
  ['id', 'Januari Februari Maret April Mei Juni Juli Agustus September Oktober November Desember'],
  ['ms', 'Januari Februari Mac April Mei Jun Julai Ogos September Oktober November Disember'],
  ['en', 'January February March April May June July August September October November December'],
  ['id', 'Jan Feb Mar Apr Mei Jun Jul Agu Sep Okt Nov Des'],
  ['id', 'Jan Feb Mar Apr Mei Jun Jul Ags Sep Okt Nov Des'],
  ['ms', 'Jan Feb Mac Apr Mei Jun Jul Ogo Sep Okt Nov Dis'],
  ['en', 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'],
  ['id', 'Senin Selasa Rabu Kamis Jumat Sabtu Minggu'],
  ['id', "Senin Selasa Rabu Kamis Jum'at Sabtu Minggu"],
  ['ms', 'Isnin Selasa Rabu Khamis Jumaat Sabtu Ahad'],
  ['en', 'Monday Tuesday Wednesday Thursday Friday Saturday Sunday'],
  ['id', 'Sen Sel Rab Kam Jum Sab Min'],
  ['ms', 'Isn Sel Rab Kha Jum Sab Ahd'],
  ['en', 'Mon Tue Wed Thu Fri Sat Sun'],
  ['id', 'Triwulan I|Triwulan II|Triwulan III|Triwulan IV'],
  ['id', 'Semester Ganjil|Semester Genap'],
  ['en', 'Q1 Q2 Q3 Q4'],
  ['id', 'Pertama Kedua Ketiga Keempat Kelima Keenam Ketujuh Kedelapan Kesembilan Kesepuluh'],
  ['ms', 'Pertama Kedua Ketiga Keempat Kelima Keenam Ketujuh Kelapan Kesembilan Kesepuluh'],
  ['en', 'First Second Third Fourth Fifth Sixth Seventh Eighth Ninth Tenth'],
].map(([lang, t]) => ({ lang, items: t.includes('|') ? t.split('|') : t.split(' ') }));

function isFormula(v) {
  return typeof v === 'string' && v.length > 1 && v[0] === '=';
}

function plainNum(v) {
  if (typeof v !== 'string' || isFormula(v) || v.trim() === '') return null;
  const x = lit(v);
  return typeof x === 'number' ? x : null;
}

// A numeric series: at least two numbers with a constant step. Gives {step} or null.
function series(cells) {
  if (cells.length < 2) return null;
  const nums = cells.map((c) => plainNum(c && c.v));
  if (nums.some((n) => n === null)) return null;
  const step = nums[1] - nums[0];
  for (let i = 2; i < nums.length; i++) if (Math.abs(nums[i] - nums[i - 1] - step) > 1e-9) return null;
  return { step, first: nums[0], last: nums[nums.length - 1] };
}

function caseLike(ref, word) {
  if (ref.length > 1 && ref === ref.toUpperCase() && ref !== ref.toLowerCase()) return word.toUpperCase();
  if (ref === ref.toLowerCase() && ref !== ref.toUpperCase()) return word.toLowerCase();
  return word;
}

// A text series: a fill list, or texts ending in a number. Gives next(k, forward) or null.
function tseries(cells) {
  const texts = cells.map((c) => (c ? c.v : ''));
  if (!texts.length || texts.some((t) => typeof t !== 'string' || t === '' || isFormula(t))) return null;
  const lang = typeof LANG !== 'undefined' ? LANG : 'id';
  const lists = FILL_LISTS.filter((l) => l.lang === lang).concat(FILL_LISTS.filter((l) => l.lang !== lang));
  for (const l of lists) {
    const low = l.items.map((x) => x.toLowerCase());
    const idx = texts.map((t) => low.indexOf(t.toLowerCase()));
    if (idx.some((i) => i < 0)) continue;
    const len = low.length;
    let step = 1;
    if (idx.length > 1) {
      step = ((idx[1] - idx[0]) % len + len) % len || len;
      let ok = true;
      for (let i = 2; i < idx.length; i++) if ((((idx[i] - idx[i - 1]) % len + len) % len || len) !== step) ok = false;
      if (!ok) continue;
    }
    return (k, forward) => {
      const ref = forward ? texts[texts.length - 1] : texts[0];
      const base = forward ? idx[idx.length - 1] + step * k : idx[0] - step * k;
      return caseLike(ref, l.items[((base % len) + len) % len]);
    };
  }
  const parts = texts.map((t) => /^(.*?)(\d+)(\D*)$/.exec(t));
  if (parts.some((p) => !p) || parts.every((p) => p[1] === '' && p[3] === '')) return null;
  if (parts.some((p) => p[1] !== parts[0][1] || p[3] !== parts[0][3])) return null;
  const nums = parts.map((p) => parseInt(p[2], 10));
  let step = 1;
  if (nums.length > 1) {
    step = nums[1] - nums[0];
    for (let i = 2; i < nums.length; i++) if (nums[i] - nums[i - 1] !== step) return null;
  }
  const w0 = parts[0][2];
  const pad = w0.length > 1 && w0[0] === '0' ? w0.length : 0;
  return (k, forward) => {
    const n = Math.max(0, forward ? nums[nums.length - 1] + step * k : nums[0] - step * k);
    return parts[0][1] + String(n).padStart(pad, '0') + parts[0][3];
  };
}

function copyStyle(src) {
  return src && src.s ? JSON.parse(JSON.stringify(src.s)) : null;
}

// Fills target from source (both rectangles; target contains source and extends it one way).
function doFill(src, dst) {
  const sh = cur();
  if (src.r1 === dst.r1 && src.r2 === dst.r2 && src.c1 === dst.c1 && src.c2 === dst.c2) return;
  const vertical = dst.r1 !== src.r1 || dst.r2 !== src.r2;
  const forward = vertical ? dst.r2 > src.r2 : dst.c2 > src.c2;
  pushHist();
  const live = cur();
  const lines = vertical ? range(src.c1, src.c2) : range(src.r1, src.r2);
  const n = vertical ? src.r2 - src.r1 + 1 : src.c2 - src.c1 + 1;
  const count = vertical ? dst.r2 - dst.r1 + 1 - n : dst.c2 - dst.c1 + 1 - n;
  for (const line of lines) {
    const at = (i) => (vertical ? [src.r1 + i, line] : [line, src.c1 + i]);
    const srcCells = range(0, n - 1).map((i) => {
      const [r, c] = at(i);
      const cell = live.cells[CK(r, c)];
      return cell ? JSON.parse(JSON.stringify(cell)) : null;
    });
    const num = series(srcCells);
    const txt = num ? null : tseries(srcCells);
    const refCell = forward ? srcCells[n - 1] : srcCells[0];
    for (let k = 1; k <= count; k++) {
      const i = forward ? n - 1 + k : -k;
      const [r, c] = at(i);
      if (r < 0 || c < 0 || r >= sh.rows || c >= sh.cols) continue;
      const key = CK(r, c);
      if (num || txt) {
        const v = num ? fmtG(forward ? num.last + num.step * k : num.first - num.step * k) : txt(k, forward);
        const st = copyStyle(refCell);
        live.cells[key] = st ? { v, s: st } : { v };
        continue;
      }
      const j = forward ? (k - 1) % n : n - 1 - ((k - 1) % n);
      const from = srcCells[j];
      if (!from) { delete live.cells[key]; continue; }
      const copy = JSON.parse(JSON.stringify(from));
      if (isFormula(copy.v)) {
        const [sr, sc] = at(j);
        copy.v = shiftF(copy.v, r - sr, c - sc);
      }
      live.cells[key] = copy;
    }
  }
  SEL = { r1: dst.r1, c1: dst.c1, r2: dst.r2, c2: dst.c2 };
  sheetChanged();
}

// Dragging the fill handle: the target grows from the selection the first way the pointer
// leaves it (down, up, right, left).
function fillDrag(e) {
  e.preventDefault();
  e.stopPropagation();
  if (editing && !commitEdit()) return;
  const src = norm();
  let dst = src;
  gridDrag(e, (x, y) => {
    const p = hitAny(x, y);
    if (p.r > src.r2) dst = { ...src, r2: p.r };
    else if (p.r < src.r1) dst = { ...src, r1: p.r };
    else if (p.c > src.c2) dst = { ...src, c2: p.c };
    else if (p.c < src.c1) dst = { ...src, c1: p.c };
    else dst = src;
    placeBox(document.getElementById('selbox'), rectOf(dst.r1, dst.c1, dst.r2, dst.c2), 1);
  }, () => {
    doFill(src, dst);
    renderSel();
  });
}
