// Date and time functions over day serials.

const fnDate = (v) => fromSerial(v);
const fnIsWorkday = (s, hol) => { const w = fnDate(s).getUTCDay(); return w !== 0 && w !== 6 && !hol.has(s); };
const fnMonthsLater = (start, months, last) => {
  const d = fnDate(Math.floor(start));
  const y = d.getUTCFullYear();
  const m = d.getUTCMonth() + 1 + Math.trunc(months);
  const end = ymdSerial(y, m + 1, 0);
  if (last) return end;
  return Math.min(ymdSerial(y, m, d.getUTCDate()), end);
};

Object.assign(FN, {
  TODAY: () => serial(new Date(), true),
  NOW: () => serial(new Date(), false),
  DATE: (args) => {
    let y = Math.trunc(num(args[0]));
    if (y >= 0 && y <= 99) y += 1900;
    return ymdSerial(y, Math.trunc(num(args[1])), Math.trunc(num(args[2])));
  },
  YEAR: N1((v) => fnDate(v).getUTCFullYear()),
  MONTH: N1((v) => fnDate(v).getUTCMonth() + 1),
  DAY: N1((v) => fnDate(v).getUTCDate()),
  WEEKDAY: N1((v) => fnDate(v).getUTCDay() + 1),
  HOUR: N1((v) => Math.floor(fnDaySeconds(v) / 3600) % 24),
  MINUTE: N1((v) => Math.floor(fnDaySeconds(v) / 60) % 60),
  SECOND: N1((v) => fnDaySeconds(v) % 60),
  TIME: (args) => {
    const t = (num(args[0]) * 3600 + num(args[1]) * 60 + num(args[2])) / 86400;
    return t - Math.floor(t);
  },
  DAYS: N2((end, start) => Math.floor(end) - Math.floor(start)),
  EDATE: N2((s, m) => fnMonthsLater(s, m, false)),
  EOMONTH: N2((s, m) => fnMonthsLater(s, m, true)),
  DATEDIF: (args) => {
    const a = num(args[0]);
    if (isErr(a)) return a;
    const b = num(args[1]);
    if (isErr(b)) return b;
    if (b < a) return ERR('#NUM!');
    const s = fnDate(a);
    const e = fnDate(b);
    let m = 12 * (e.getUTCFullYear() - s.getUTCFullYear()) + e.getUTCMonth() - s.getUTCMonth();
    if (e.getUTCDate() < s.getUTCDate()) m -= 1;
    switch (str(args[2]).toUpperCase()) {
      case 'Y': return Math.floor(m / 12);
      case 'M': return m;
      case 'D': return Math.floor(b) - Math.floor(a);
      case 'YM': return m % 12;
      case 'MD': {
        const d = e.getUTCDate() - s.getUTCDate();
        return d >= 0 ? d : d + fnDate(ymdSerial(e.getUTCFullYear(), e.getUTCMonth() + 1, 0)).getUTCDate();
      }
      case 'YD': {
        let ann = ymdSerial(e.getUTCFullYear(), s.getUTCMonth() + 1, s.getUTCDate());
        if (ann > Math.floor(b)) ann = ymdSerial(e.getUTCFullYear() - 1, s.getUTCMonth() + 1, s.getUTCDate());
        return Math.round(b - ann);
      }
    }
    return ERR('#NUM!');
  },
  NETWORKDAYS: (args) => {
    const a = num(args[0]);
    if (isErr(a)) return a;
    const b = num(args[1]);
    if (isErr(b)) return b;
    const hol = fnHolidays(args[2]);
    if (isErr(hol)) return hol;
    const lo = Math.floor(Math.min(a, b));
    const hi = Math.floor(Math.max(a, b));
    if (hi - lo > 1e6) return ERR('#NUM!');
    let n = 0;
    for (let s = lo; s <= hi; s++) if (fnIsWorkday(s, hol)) n++;
    return b < a ? -n : n;
  },
  WORKDAY: (args) => {
    let s = Math.floor(num(args[0]));
    const n = Math.trunc(num(args[1]));
    const hol = fnHolidays(args[2]);
    if (isErr(hol) || !Number.isFinite(s) || !Number.isFinite(n)) return ERR('#NUM!');
    const step = n < 0 ? -1 : 1;
    let left = Math.abs(n);
    for (let i = 0; left > 0; i++) {
      if (i >= 100000) return ERR('#NUM!');
      s += step;
      if (fnIsWorkday(s, hol)) left--;
    }
    return s;
  },
  WEEKNUM: N1((v) => {
    const y = fnDate(v).getUTCFullYear();
    const jan1 = ymdSerial(y, 1, 1);
    return Math.floor((Math.floor(v) - jan1 + fnDate(jan1).getUTCDay()) / 7) + 1;
  }),
});

function fnDaySeconds(v) {
  return Math.round((v - Math.floor(v)) * 86400);
}

function fnHolidays(v) {
  if (v === undefined || v === null) return new Set();
  const n = nums([v]);
  return isErr(n) ? n : new Set(n.map(Math.floor));
}
