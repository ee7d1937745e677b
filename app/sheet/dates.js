// Date serials: days since 30 December 1899, the fraction being the time of day. Local calendar
// fields are carried over as if they were UTC, so a serial never shifts with daylight saving.

const D0 = Date.UTC(1899, 11, 30);
const SER_DAY_MS = 86400000;
const BULAN = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus', 'September',
  'Oktober', 'November', 'Desember'];
const SER_MON_EN = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];

function serial(date, dateOnly) {
  const t = dateOnly
    ? Date.UTC(date.getFullYear(), date.getMonth(), date.getDate())
    : Date.UTC(date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes(),
      date.getSeconds());
  return (t - D0) / SER_DAY_MS;
}

function fromSerial(v) {
  return new Date(D0 + Math.round(v * SER_DAY_MS));
}

// Serial of a calendar date; out-of-range months and days roll over as Date.UTC does.
function ymdSerial(y, m, d) {
  const t = new Date(0);
  t.setUTCFullYear(y, m - 1, d);
  t.setUTCHours(0, 0, 0, 0);
  return Math.round((t.getTime() - D0) / SER_DAY_MS);
}

function serValid(y, m, d) {
  if (m < 1 || m > 12 || d < 1 || d > 31) return null;
  const s = ymdSerial(y, m, d);
  const back = fromSerial(s);
  return back.getUTCMonth() === m - 1 && back.getUTCDate() === d ? s : null;
}

function serMonthOfWord(word) {
  const w = word.toLowerCase().slice(0, 3);
  for (let i = 0; i < 12; i++) if (BULAN[i].toLowerCase().startsWith(w)) return i + 1;
  const e = SER_MON_EN.indexOf(w);
  return e < 0 ? 0 : e + 1;
}

function parseDateInput(text) {
  const t = String(text).trim();
  let m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4}|\d{2})$/.exec(t);
  if (m) {
    let y = Number(m[3]);
    if (m[3].length === 2) y += y < 50 ? 2000 : 1900;
    return serValid(y, Number(m[2]), Number(m[1]));
  }
  m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (m) return serValid(Number(m[1]), Number(m[2]), Number(m[3]));
  m = /^(\d{1,2})\s+(\p{L}+)\s+(\d{4})$/u.exec(t);
  if (m) {
    const mo = serMonthOfWord(m[2]);
    return mo ? serValid(Number(m[3]), mo, Number(m[1])) : null;
  }
  return null;
}
