// The reminder calendar, in local time: next occurrences of repeats, grouping, quick times and how
// a reminder time is shown.

function LOC() {
  const l = typeof LANG !== 'undefined' ? LANG : 'id';
  return l === 'en' ? 'en-GB' : l === 'ms' ? 'ms-MY' : 'id-ID';
}

const nPad = (v) => String(v).padStart(2, '0');

function hhmm(d) {
  const x = d instanceof Date ? d : new Date(d);
  return nPad(x.getHours()) + '.' + nPad(x.getMinutes());
}

function dayStart(t) {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

function nDayDiff(t, now = Date.now()) {
  return Math.round((dayStart(t) - dayStart(now)) / NDAY);
}

function fmtWhen(t) {
  const diff = nDayDiff(t);
  if (diff === 0) return 'Hari ini ' + hhmm(t);
  if (diff === 1) return 'Besok ' + hhmm(t);
  if (diff === -1) return 'Kemarin ' + hhmm(t);
  const d = new Date(t);
  const o = { weekday: 'short', day: 'numeric', month: 'short' };
  if (d.getFullYear() !== new Date().getFullYear()) o.year = 'numeric';
  let s;
  try { s = d.toLocaleDateString(LOC(), o); } catch (e) { s = d.toDateString(); }
  return s + ' ' + hhmm(t);
}

const nDim = (y, m) => new Date(y, m + 1, 0).getDate();

// The month m (0-based, may run past 11) of year y, on day dom or the month's last day.
function nMonthDay(t, y, m, dom) {
  const d = new Date(t);
  const first = new Date(y, m, 1);
  d.setFullYear(first.getFullYear(), first.getMonth(), Math.min(dom, nDim(first.getFullYear(), first.getMonth())));
  return d.getTime();
}

function nextOcc(t, rep, dom) {
  if (!Number.isFinite(t) || Math.abs(t) > NTMAX) return t;
  const d = new Date(t);
  const day = dom || d.getDate();
  let r;
  if (rep === 'day') {
    d.setDate(d.getDate() + 1);
    r = d.getTime();
  } else if (rep === 'wd') {
    do d.setDate(d.getDate() + 1); while (d.getDay() === 0 || d.getDay() === 6);
    r = d.getTime();
  } else if (rep === 'week') {
    d.setDate(d.getDate() + 7);
    r = d.getTime();
  } else if (rep === 'month') {
    r = nMonthDay(t, d.getFullYear(), d.getMonth() + 1, day);
  } else if (rep === 'year') {
    r = nMonthDay(t, d.getFullYear() + 1, d.getMonth(), day);
  } else {
    return t;
  }
  return Number.isFinite(r) ? r : t;
}

// The first occurrence of a repeat after `after`. A base far in the past is first moved close in
// whole steps, so the walk takes a few steps whatever the distance.
function nOccAfter(base, rep, dom, after) {
  if (!Number.isFinite(base) || !NREP[rep] || rep === 'none') return base;
  let t = base;
  if (t < after - 14 * NDAY) {
    const d = new Date(t);
    const a = new Date(after);
    if (rep === 'day' || rep === 'week' || rep === 'wd') {
      const step = rep === 'day' ? 1 : 7;
      const n = Math.floor((after - t) / NDAY / step) - 2;
      if (n > 0) { d.setDate(d.getDate() + n * step); t = d.getTime(); }
    } else if (rep === 'month') {
      const n = (a.getFullYear() - d.getFullYear()) * 12 + a.getMonth() - d.getMonth() - 1;
      if (n > 0) t = nMonthDay(t, d.getFullYear(), d.getMonth() + n, dom || d.getDate());
    } else if (rep === 'year') {
      const n = a.getFullYear() - d.getFullYear() - 1;
      if (n > 0) t = nMonthDay(t, d.getFullYear() + n, d.getMonth(), dom || d.getDate());
    }
  }
  for (let i = 0; t <= after && i < 400; i++) {
    const next = nextOcc(t, rep, dom);
    if (!(next > t)) break;
    t = next;
  }
  return t;
}

function remDone(n) {
  const r = n && n.rem;
  if (!r) return;
  if (r.rep === 'none' || !NREP[r.rep]) {
    r.done = true;
    r.at = r.base;
    return;
  }
  const t = nOccAfter(r.base, r.rep, r.dom, Date.now());
  r.base = t;
  r.at = t;
  r.done = false;
}

function remGroup(t) {
  if (t < Date.now()) return 'Terlewat';
  const diff = nDayDiff(t);
  if (diff === 0) return 'Hari ini';
  if (diff === 1) return 'Besok';
  if (diff < 7) return 'Minggu ini';
  return 'Nanti';
}

function quickTime(q) {
  const d = new Date();
  if (q === '1h') {
    const m = Math.ceil(d.getMinutes() / 5) * 5;
    d.setMinutes(m + 60, 0, 0);
    return d.getTime();
  }
  if (q === 'tm') {
    d.setDate(d.getDate() + 1);
    d.setHours(8, 0, 0, 0);
  } else if (q === 'mon') {
    d.setDate(d.getDate() + (((8 - d.getDay()) % 7) || 7));
    d.setHours(8, 0, 0, 0);
  } else if (q === 'ev') {
    const ev = new Date(d);
    ev.setHours(19, 0, 0, 0);
    if (ev.getTime() <= d.getTime()) ev.setDate(ev.getDate() + 1);
    ev.setHours(19, 0, 0, 0);
    return ev.getTime();
  } else {
    d.setHours(8, 0, 0, 0);
  }
  return d.getTime();
}
