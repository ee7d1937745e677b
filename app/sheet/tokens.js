// Formula text to tokens, and the shape key of formula text: its tokens with relative parts of
// references written as offsets from the cell that holds the formula.

const TK_OPS = ['-', '+', '*', '/', '^', '&', '=', '<', '>', '%', '(', ')', ',', ';', ':'];

const tkAlpha = (k) => (k >= 65 && k <= 90) || (k >= 97 && k <= 122);
const tkDigit = (k) => k >= 48 && k <= 57;
const tkNameCh = (k) => tkAlpha(k) || tkDigit(k) || k === 95 || k === 46;
// What may not follow a reference: a letter, digit, "_" or "(".
const tkRefEnds = (s, i) => { const k = s.charCodeAt(i); return !(tkAlpha(k) || tkDigit(k) || k === 95 || k === 40); };

// At i: optional "$", 1 to 3 letters. Gives [abs, column, next index] or null.
function tkCol(s, i) {
  const abs = s[i] === '$';
  let j = abs ? i + 1 : i;
  const from = j;
  while (j - from < 4 && tkAlpha(s.charCodeAt(j))) j++;
  const n = j - from;
  return n >= 1 && n <= 3 ? [abs, COLI(s.slice(from, j)), j] : null;
}

// A sheet prefix, a cell reference or a whole-column range at i, or null.
function tkRef(s, i) {
  let sheet = null;
  let p = i;
  if (s[i] === "'") {
    let j = i + 1;
    for (;;) {
      const q = s.indexOf("'", j);
      if (q < 0) return null;
      if (s[q + 1] === "'") { j = q + 2; continue; }
      j = q + 1;
      break;
    }
    if (s[j] !== '!') return null;
    sheet = s.slice(i + 1, j - 1).replace(/''/g, "'");
    p = j + 1;
  } else {
    const k = s.charCodeAt(i);
    if (tkAlpha(k) || k === 95) {
      let j = i + 1;
      while (tkNameCh(s.charCodeAt(j))) j++;
      if (s[j] === '!') { sheet = s.slice(i, j); p = j + 1; }
    }
  }
  const a = tkCol(s, p);
  if (!a) return null;
  let j = a[2];
  if (s[j] === ':') {
    const b = tkCol(s, j + 1);
    if (b && tkRefEnds(s, b[2])) return [{ t: 'col', sheet, a1: a[0], c1: a[1], a2: b[0], c2: b[1] }, b[2]];
  }
  const ar = s[j] === '$';
  if (ar) j++;
  const from = j;
  while (tkDigit(s.charCodeAt(j))) j++;
  if (j === from || !tkRefEnds(s, j)) return null;
  return [{ t: 'ref', sheet, ac: a[0], c: a[1], ar, r: Number(s.slice(from, j)) - 1, at: from }, j];
}

// End of a text literal opening at i ("" stands for one quote), or -1 when it never closes.
function tkStrEnd(s, i) {
  for (let j = i + 1; ;) {
    const q = s.indexOf('"', j);
    if (q < 0) return -1;
    if (s.charCodeAt(q + 1) !== 34) return q + 1;
    j = q + 2;
  }
}

// End of a number at i: digits with an optional "." and digits, or "." and digits, then an
// optional exponent; -1 when there is none.
function tkNumEnd(s, i) {
  let j = i;
  while (tkDigit(s.charCodeAt(j))) j++;
  const whole = j > i;
  if (s.charCodeAt(j) === 46) {
    j++;
    const f = j;
    while (tkDigit(s.charCodeAt(j))) j++;
    if (!whole && j === f) return -1;
  } else if (!whole) {
    return -1;
  }
  const e = s.charCodeAt(j);
  if (e === 69 || e === 101) {
    let k = j + 1;
    const sg = s.charCodeAt(k);
    if (sg === 43 || sg === 45) k++;
    const d = k;
    while (tkDigit(s.charCodeAt(k))) k++;
    if (k > d) j = k;
  }
  return j;
}

function tokenize(text) {
  const out = [];
  const s = String(text);
  let i = 0;
  while (i < s.length) {
    const code = s.charCodeAt(i);
    if (code <= 32 || /\s/.test(s[i])) { i++; continue; }
    let j;
    if (code === 34) {
      j = tkStrEnd(s, i);
      if (j < 0) throw new Error('unclosed text');
      out.push({ t: 's', v: s.slice(i + 1, j - 1).replace(/""/g, '"') });
    } else if (tkDigit(code) || code === 46) {
      j = tkNumEnd(s, i);
      if (j < 0) throw new Error('bad number');
      out.push({ t: 'n', v: Number(s.slice(i, j)) });
    } else {
      const ref = tkAlpha(code) || code === 36 || code === 39 || code === 95 ? tkRef(s, i) : null;
      if (ref) {
        out.push(ref[0]);
        j = ref[1];
      } else if (tkAlpha(code) || code === 95) {
        j = i + 1;
        while (tkNameCh(s.charCodeAt(j))) j++;
        // Files from other programs prefix newer functions with "_xlfn." (or "_xlws.").
        out.push({ t: 'name', v: s.slice(i, j).toUpperCase().replace(/^_XL(?:FN|WS)\./, '') });
      } else {
        const two = s.substr(i, 2);
        const op = two === '<>' || two === '<=' || two === '>=' ? two : TK_OPS.includes(s[i]) ? s[i] : null;
        if (!op) throw new Error('unexpected character');
        out.push({ t: 'op', v: op });
        j = i + op.length;
      }
    }
    i = j;
  }
  return out;
}

// The cache key of formula text seen from host cell (hr, hc): its tokens, with relative parts of
// references written as offsets. Throws where tokenize throws.
function tokenKey(text, hr, hc) {
  let k = '';
  for (const t of tokenize(text)) {
    if (t.t === 'ref' || t.t === 'col') {
      const low = t.sheet === null ? '' : t.sheet.toLowerCase();
      const pre = t.sheet === null ? '' : low.length + ':' + low;
      k += t.t === 'ref' ? '\u0001' + pre + (t.ac ? '$' + t.c : t.c - hc) + ',' + (t.ar ? '$' + t.r : t.r - hr)
        : '\u0002' + pre + (t.a1 ? '$' + t.c1 : t.c1 - hc) + ':' + (t.a2 ? '$' + t.c2 : t.c2 - hc);
    } else if (t.t === 's') {
      k += '\u0003' + t.v.length + ':' + t.v;
    } else {
      k += (t.t === 'n' ? '\u0004' : t.t === 'name' ? '\u0005' : '\u0006') + t.v;
    }
  }
  return k;
}

// How the tokenizer reads the runs of digits of formula text: for each run in order, whether it is
// the row of a relative reference; and whether any reference has a relative column. The tokenizer
// only asks whether a character is a digit, so every text that differs from this one only inside
// its runs of digits reads the same way. Null when the text does not tokenize.
function digitRoles(text) {
  let toks;
  try {
    toks = tokenize(text);
  } catch {
    return null;
  }
  const rowAt = new Set();
  let relCol = false;
  for (const t of toks) {
    if (t.t === 'ref') {
      if (!t.ar) rowAt.add(t.at);
      if (!t.ac) relCol = true;
    } else if (t.t === 'col' && (!t.a1 || !t.a2)) {
      relCol = true;
    }
  }
  const rows = [];
  const re = /\d+/g;
  for (let m; (m = re.exec(text));) rows.push(rowAt.has(m.index));
  return { rows, relCol };
}
