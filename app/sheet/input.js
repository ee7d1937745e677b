// What a user types becomes a stored entry: dates and times as serials, Indonesian numbers
// ("." groups thousands, "," is the decimal mark, optional Rp and %) as plain decimals.

const IN_TIME = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/;
const IN_NUM = /^([+-]?)\s*(?:(rp)\.?\s*)?([\d.,]+)\s*(%?)$/i;
// A leading 0 is never a thousands group: 0.125 is a decimal, not 125.
const IN_GROUPS = /^[1-9]\d{0,2}(?:\.\d{3})+(?:,(\d+))?$/;

function normInput(text) {
  if (typeof text !== 'string') return { v: text };
  const t = text.trim();
  if (t === '' || text[0] === '=') return { v: text };
  const d = parseDateInput(t);
  if (d !== null) return { v: String(d), nf: /\p{L}/u.test(t) ? 'dlong' : 'date' };
  let m = IN_TIME.exec(t);
  if (m) {
    const h = Number(m[1]);
    const mi = Number(m[2]);
    if (h < 24 && mi < 60) {
      const s = m[3] ? Number(m[3]) : 0;
      return { v: String(Number(((h * 3600 + mi * 60 + s) / 86400).toFixed(10))), nf: 'time' };
    }
    return { v: text };
  }
  m = IN_NUM.exec(t);
  if (!m) return { v: text };
  const body = m[3];
  let n;
  let nf;
  const g = IN_GROUPS.exec(body);
  if (g) {
    n = body.replace(/\./g, '').replace(',', '.');
    nf = g[1] ? 'n2' : 'n0';
  } else if (/^\d+,\d+$/.test(body)) {
    n = body.replace(',', '.');
  } else if (/^\d+(?:\.\d+)?$/.test(body)) {
    n = body;
  } else {
    return { v: text };
  }
  const out = { v: (m[1] === '-' ? '-' : '') + n + (m[4] ? '%' : '') };
  if (m[4]) out.nf = 'pct';
  else if (m[2]) out.nf = 'rp';
  else if (nf) out.nf = nf;
  return out;
}

function editTxt(cell) {
  const v = cell && cell.v != null ? String(cell.v) : '';
  return /^[+-]?\d+\.\d+%?$/.test(v) ? v.replace('.', ',') : v;
}
