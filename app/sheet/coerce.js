// Coercions shared by the operators and the function table: reading stored text as a value,
// numbers and texts out of any value, truth, and the one comparison order.

const LIT_NUM = /^[+-]?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?$/;
const LIT_PCT = /^([+-]?\d+(?:\.\d+)?)%$/;
const LIT_ZERO = /^[+-]?0\d/;
const LIT_PAD = /^\s|\s$/;

function lit(raw) {
  if (typeof raw !== 'string') return raw;
  // trim only when there is something to trim: String.prototype.trim is replaced on this page by a
  // slower one (a bundled library's), and most stored values have no spaces around them.
  const t = LIT_PAD.test(raw) ? raw.trim() : raw;
  if (t === '' || LIT_ZERO.test(t)) return raw;
  if (LIT_NUM.test(t)) {
    const n = Number(t);
    // 1e999 is no number a cell can hold: it stays text rather than becoming Infinity.
    return Number.isFinite(n) ? n : raw;
  }
  const p = LIT_PCT.exec(t);
  if (p) return Number(p[1]) / 100;
  const u = t.toUpperCase();
  if (u === 'TRUE' || u === 'BENAR') return true;
  if (u === 'FALSE' || u === 'SALAH') return false;
  return raw;
}

function scal(v) {
  if (v !== null && typeof v === 'object' && v.rng) {
    const row = v.rng[0];
    return row && row.length ? row[0] : null;
  }
  return v;
}

function num(v) {
  v = scal(v);
  if (typeof v === 'number') return v;
  if (v === null || v === undefined || v === '') return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (isErr(v)) return v;
  const n = lit(String(v));
  return typeof n === 'number' ? n : ERR('#VALUE!');
}

function fmtG(n) {
  // From 1e21 on the engine writes integers with an exponent; they are shown in full like the rest.
  if (Number.isInteger(n)) return Math.abs(n) < 1e21 ? String(n) : BigInt(n).toString();
  if (!Number.isFinite(n)) return String(n);
  return String(parseFloat(n.toPrecision(12)));
}

function str(v) {
  v = scal(v);
  if (v === null || v === undefined) return '';
  if (typeof v === 'string') return v;
  if (typeof v === 'number') return fmtG(v);
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  if (isErr(v)) return v.err;
  return String(v);
}

function truthy(v) {
  v = scal(v);
  if (typeof v === 'string') return v !== '' && v.toUpperCase() !== 'FALSE';
  return !!v;
}

function cmpv(a, b) {
  if (a === null || a === undefined) a = typeof b === 'string' ? '' : 0;
  if (b === null || b === undefined) b = typeof a === 'string' ? '' : 0;
  const na = typeof a === 'number';
  const nb = typeof b === 'number';
  if (na && nb) return a - b;
  if (typeof a === 'boolean' && typeof b === 'boolean') return a === b ? 0 : a ? 1 : -1;
  if (na) return -1;
  if (nb) return 1;
  const x = str(a).toLowerCase();
  const y = str(b).toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}
