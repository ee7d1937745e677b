// Formula text to tokens, and the shape key of formula text: the same walk with relative parts of
// references written as offsets from the cell that holds the formula.

const TK_STR = /"((?:[^"]|"")*)"/y;
const TK_NUM = /(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/y;
const TK_NAME = /[A-Za-z_][A-Za-z0-9_.]*/y;
const TK_OPS = ['-', '+', '*', '/', '^', '&', '=', '<', '>', '%', '(', ')', ',', ';', ':'];

const isAlpha = (k) => (k >= 65 && k <= 90) || (k >= 97 && k <= 122);
const isDigit = (k) => k >= 48 && k <= 57;
const isNameCh = (k) => isAlpha(k) || isDigit(k) || k === 95 || k === 46;
// What may not follow a reference: a letter, digit, "_" or "(".
const refEnds = (s, i) => { const k = s.charCodeAt(i); return !(isAlpha(k) || isDigit(k) || k === 95 || k === 40); };

// At i: optional "$", 1 to 3 letters. Gives [abs, column, next index] or null.
function tkCol(s, i) {
  const abs = s[i] === '$';
  let j = abs ? i + 1 : i;
  const from = j;
  while (j - from < 4 && isAlpha(s.charCodeAt(j))) j++;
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
    if (isAlpha(k) || k === 95) {
      let j = i + 1;
      while (isNameCh(s.charCodeAt(j))) j++;
      if (s[j] === '!') { sheet = s.slice(i, j); p = j + 1; }
    }
  }
  const a = tkCol(s, p);
  if (!a) return null;
  let j = a[2];
  if (s[j] === ':') {
    const b = tkCol(s, j + 1);
    if (b && refEnds(s, b[2])) return [{ t: 'col', sheet, a1: a[0], c1: a[1], a2: b[0], c2: b[1] }, b[2]];
  }
  const ar = s[j] === '$';
  if (ar) j++;
  const from = j;
  while (isDigit(s.charCodeAt(j))) j++;
  if (j === from || !refEnds(s, j)) return null;
  return [{ t: 'ref', sheet, ac: a[0], c: a[1], ar, r: Number(s.slice(from, j)) - 1 }, j];
}

function tokenize(text) {
  const out = [];
  const s = String(text);
  let i = 0;
  const at = (re) => { re.lastIndex = i; return re.exec(s); };
  while (i < s.length) {
    const code = s.charCodeAt(i);
    if (code <= 32 || /\s/.test(s[i])) { i++; continue; }
    let m = null;
    if (code === 34) {
      if (!(m = at(TK_STR))) throw new Error('unclosed text');
      out.push({ t: 's', v: m[1].replace(/""/g, '"') });
    } else if (isDigit(code) || code === 46) {
      if (!(m = at(TK_NUM))) throw new Error('bad number');
      out.push({ t: 'n', v: Number(m[0]) });
    } else {
      const ref = isAlpha(code) || code === 36 || code === 39 || code === 95 ? tkRef(s, i) : null;
      if (ref) {
        out.push(ref[0]);
        i = ref[1];
        continue;
      }
      if ((m = at(TK_NAME))) {
        out.push({ t: 'name', v: m[0].toUpperCase() });
      } else {
        const two = s.substr(i, 2);
        const op = two === '<>' || two === '<=' || two === '>=' ? two : TK_OPS.includes(s[i]) ? s[i] : null;
        if (!op) throw new Error('unexpected character');
        out.push({ t: 'op', v: op });
        i += op.length;
        continue;
      }
    }
    i += m[0].length;
  }
  return out;
}

function refKey(t, hr, hc) {
  const low = t.sheet === null ? '' : t.sheet.toLowerCase();
  const pre = t.sheet === null ? '' : low.length + ':' + low;
  if (t.t === 'ref') return '\u0001' + pre + (t.ac ? '$' + t.c : t.c - hc) + ',' + (t.ar ? '$' + t.r : t.r - hr);
  return '\u0002' + pre + (t.a1 ? '$' + t.c1 : t.c1 - hc) + ':' + (t.a2 ? '$' + t.c2 : t.c2 - hc);
}

// The cache key of formula text seen from host cell (hr, hc): the tokenizer's walk, with relative
// parts of references written as offsets. Builds no token list; throws where tokenize throws.
function shapeOf(text, hr, hc) {
  const s = String(text);
  let k = '';
  let i = 0;
  const at = (re) => { re.lastIndex = i; return re.exec(s); };
  while (i < s.length) {
    const code = s.charCodeAt(i);
    if (code <= 32 || /\s/.test(s[i])) { i++; continue; }
    let m = null;
    if (code === 34) {
      if (!(m = at(TK_STR))) throw new Error('unclosed text');
      k += '\u0003' + m[0].length + m[0];
    } else if (isDigit(code) || code === 46) {
      if (!(m = at(TK_NUM))) throw new Error('bad number');
      k += '\u0004' + m[0];
    } else {
      const ref = isAlpha(code) || code === 36 || code === 39 || code === 95 ? tkRef(s, i) : null;
      if (ref) {
        k += refKey(ref[0], hr, hc);
        i = ref[1];
        continue;
      }
      if ((m = at(TK_NAME))) {
        k += '\u0005' + m[0].toUpperCase();
      } else {
        const two = s.substr(i, 2);
        const op = two === '<>' || two === '<=' || two === '>=' ? two : TK_OPS.includes(s[i]) ? s[i] : null;
        if (!op) throw new Error('unexpected character');
        k += '\u0006' + op;
        i += op.length;
        continue;
      }
    }
    i += m[0].length;
  }
  return k;
}
