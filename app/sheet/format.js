// Showing values: number formats in Indonesian conventions, the TEXT formatter and numbers in
// Indonesian words.

const NF = {
  n0: new Intl.NumberFormat('id-ID', { maximumFractionDigits: 0 }),
  n2: new Intl.NumberFormat('id-ID', { minimumFractionDigits: 2, maximumFractionDigits: 2 }),
  pct: new Intl.NumberFormat('id-ID', { style: 'percent', maximumFractionDigits: 2 }),
};
const DISP_DATE_FNS = /^=\s*(?:TODAY|NOW|DATE|EDATE|EOMONTH|WORKDAY|HARIINI)\(/i;
const fmtPad2 = (n) => (n < 10 ? '0' : '') + n;

function dispDate(v, long) {
  const d = fromSerial(v);
  if (Number.isNaN(d.getTime())) return null;
  const y = d.getUTCFullYear();
  return long ? d.getUTCDate() + ' ' + BULAN[d.getUTCMonth()] + ' ' + y
    : fmtPad2(d.getUTCDate()) + '/' + fmtPad2(d.getUTCMonth() + 1) + '/' + y;
}

function dispNum(v, nf) {
  switch (nf) {
    case 'n0': return NF.n0.format(v);
    case 'n2': return NF.n2.format(v);
    case 'pct': return NF.pct.format(v);
    case 'rp': {
      const t = NF.n0.format(Math.abs(v));
      return (v < 0 && t !== '0' ? '-' : '') + 'Rp ' + t;
    }
    case 'date': case 'dlong': {
      const t = dispDate(v, nf === 'dlong');
      if (t !== null) return t;
      break;
    }
    case 'time': {
      const mins = Math.round((v - Math.floor(v)) * 1440);
      return fmtPad2(Math.floor(mins / 60) % 24) + ':' + fmtPad2(mins % 60);
    }
  }
  return fmtG(v).replace('.', ',');
}

function disp(value, nf, raw) {
  value = scal(value);
  if (value === null || value === undefined) return '';
  if (typeof value === 'boolean') return value ? 'TRUE' : 'FALSE';
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return '#NUM!';
    if (!nf && typeof raw === 'string' && DISP_DATE_FNS.test(raw)) nf = 'date';
    return dispNum(value, nf);
  }
  if (isErr(value)) return value.err;
  return String(value);
}

function fmtDecimals(f) {
  const dot = f.indexOf('.');
  return dot < 0 ? 0 : (f.slice(dot + 1).match(/[0#]/g) || []).length;
}

function fmtText(x, format) {
  const n = num(x);
  if (isErr(n)) return n;
  const f = str(format);
  const dec = Math.min(fmtDecimals(f), 20);
  if (f.includes('%')) {
    return new Intl.NumberFormat('id-ID', { minimumFractionDigits: dec, maximumFractionDigits: dec })
      .format(n * 100) + '%';
  }
  if (/[dmy]/i.test(f)) {
    const d = fromSerial(n);
    if (Number.isNaN(d.getTime())) return ERR('#VALUE!');
    const y = String(d.getUTCFullYear());
    return f.replace(/yyyy/i, y.padStart(4, '0')).replace(/yy/i, y.slice(-2))
      .replace(/mm/i, fmtPad2(d.getUTCMonth() + 1)).replace(/dd/i, fmtPad2(d.getUTCDate()));
  }
  const dot = f.indexOf('.');
  const group = (dot < 0 ? f : f.slice(0, dot)).includes(',');
  return new Intl.NumberFormat('id-ID', { minimumFractionDigits: dec, maximumFractionDigits: dec,
    useGrouping: group }).format(n);
}

const TB_WORDS = ['', 'satu', 'dua', 'tiga', 'empat', 'lima', 'enam', 'tujuh', 'delapan', 'sembilan',
  'sepuluh', 'sebelas'];

// Each step divides by at least ten, so the recursion is bounded by the number's digits.
function tbWords(v) {
  if (v < 12) return TB_WORDS[v];
  if (v < 20) return tbWords(v - 10) + ' belas';
  if (v < 100) return tbWords(Math.floor(v / 10)) + ' puluh ' + tbWords(v % 10);
  if (v < 200) return 'seratus ' + tbWords(v - 100);
  if (v < 1000) return tbWords(Math.floor(v / 100)) + ' ratus ' + tbWords(v % 100);
  if (v < 2000) return 'seribu ' + tbWords(v - 1000);
  if (v < 1e6) return tbWords(Math.floor(v / 1000)) + ' ribu ' + tbWords(v % 1000);
  if (v < 1e9) return tbWords(Math.floor(v / 1e6)) + ' juta ' + tbWords(v % 1e6);
  if (v < 1e12) return tbWords(Math.floor(v / 1e9)) + ' miliar ' + tbWords(v % 1e9);
  return tbWords(Math.floor(v / 1e12)) + ' triliun ' + tbWords(v % 1e12);
}

function terbilang(x) {
  const w = Math.floor(Math.abs(x));
  const body = w === 0 ? 'nol' : tbWords(w);
  return ((x < 0 ? 'minus ' : '') + body).replace(/\s+/g, ' ').trim();
}
