// Aggregation, arithmetic and rounding, logic and information functions.

const fnSum = (n) => n.reduce((s, x) => s + x, 0);
const fnMean = (n) => fnSum(n) / n.length;
const fnSqDev = (n) => { const m = fnMean(n); return n.reduce((s, x) => s + (x - m) * (x - m), 0); };
const fnTrunc = (x) => Math.trunc(x);

Object.assign(FN, {
  SUM: agg(fnSum),
  PRODUCT: agg((n) => n.reduce((p, x) => p * x, 1)),
  AVERAGE: agg((n) => (n.length ? fnMean(n) : ERR('#DIV/0!'))),
  MIN: agg((n) => (n.length ? n.reduce((a, b) => (b < a ? b : a)) : 0)),
  MAX: agg((n) => (n.length ? n.reduce((a, b) => (b > a ? b : a)) : 0)),
  MEDIAN: agg((n) => {
    if (!n.length) return ERR('#NUM!');
    const s = n.slice().sort((a, b) => a - b);
    const h = s.length >> 1;
    return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
  }),
  STDEV: agg((n) => (n.length < 2 ? ERR('#DIV/0!') : Math.sqrt(fnSqDev(n) / (n.length - 1)))),
  VAR: agg((n) => (n.length < 2 ? ERR('#DIV/0!') : fnSqDev(n) / (n.length - 1))),
  STDEVP: agg((n) => (n.length < 1 ? ERR('#DIV/0!') : Math.sqrt(fnSqDev(n) / n.length))),
  VARP: agg((n) => (n.length < 1 ? ERR('#DIV/0!') : fnSqDev(n) / n.length)),
  MODE: agg((n) => {
    const counts = new Map();
    let best = null;
    let bestN = 1;
    for (const x of n) {
      const k = (counts.get(x) || 0) + 1;
      counts.set(x, k);
      if (k > bestN) { bestN = k; best = x; }
    }
    return best === null ? ERR('#N/A') : best;
  }),
  COUNT: (args) => flatA(args).filter(([v, fromRange]) =>
    typeof v === 'number' || (!fromRange && typeof v === 'string' && typeof lit(v) === 'number')).length,
  COUNTA: (args) => flatA(args).filter(([v]) => v !== null && v !== undefined && v !== '').length,
  COUNTBLANK: (args) => flatA(args).filter(([v]) => v === null || v === undefined || v === '').length,
  LARGE: (args) => fnKth(args, (a, b) => b - a),
  SMALL: (args) => fnKth(args, (a, b) => a - b),
  RANK: (args) => {
    const v = num(args[0]);
    if (isErr(v)) return v;
    const n = nums([args[1]]);
    if (isErr(n)) return n;
    if (!n.includes(v)) return ERR('#N/A');
    const asc = args[2] !== undefined && args[2] !== null && truthy(args[2]);
    return 1 + n.filter((x) => (asc ? x < v : x > v)).length;
  },
});

function fnKth(args, order) {
  const n = nums([args[0]]);
  if (isErr(n)) return n;
  const k = num(args[1]);
  if (isErr(k) || !Number.isInteger(k) || k < 1 || k > n.length) return ERR('#NUM!');
  return n.sort(order)[k - 1];
}

const fnPow10 = (d) => Math.pow(10, fnTrunc(d));

Object.assign(FN, {
  ROUND: N2((x, d) => { const f = fnPow10(d); return Math.round(x * f + Math.sign(x) * 1e-9) / f; }),
  ROUNDUP: N2((x, d) => { const f = fnPow10(d); return Math.sign(x) * Math.ceil(Math.abs(x) * f - 1e-9) / f; }),
  ROUNDDOWN: N2((x, d) => { const f = fnPow10(d); return Math.sign(x) * Math.floor(Math.abs(x) * f + 1e-9) / f; }),
  TRUNC: (args) => { const f = fnPow10(num(fnOpt(args[1], 0))); return Math.trunc(num(args[0]) * f) / f; },
  INT: N1(Math.floor),
  CEILING: (args) => { const s = num(fnOpt(args[1], 1)); return s === 0 ? 0 : Math.ceil(num(args[0]) / s - 1e-12) * s; },
  FLOOR: (args) => { const s = num(fnOpt(args[1], 1)); return s === 0 ? 0 : Math.floor(num(args[0]) / s + 1e-12) * s; },
  MROUND: N2((x, m) => (m === 0 ? 0 : Math.floor(x / m + 0.5) * m)),
  EVEN: N1((x) => Math.sign(x) * Math.ceil(Math.abs(x) / 2) * 2),
  ODD: N1((x) => {
    let a = Math.ceil(Math.abs(x));
    if (a % 2 === 0) a += 1;
    return x < 0 ? -a : a;
  }),
  ABS: N1(Math.abs),
  SIGN: N1(Math.sign),
  SQRT: N1((x) => (x < 0 ? ERR('#NUM!') : Math.sqrt(x))),
  POWER: N2(Math.pow),
  EXP: N1(Math.exp),
  LN: N1((x) => (x <= 0 ? ERR('#NUM!') : Math.log(x))),
  LOG10: N1((x) => (x <= 0 ? ERR('#NUM!') : Math.log10(x))),
  MOD: N2((x, y) => (y === 0 ? ERR('#DIV/0!') : x - y * Math.floor(x / y))),
  QUOTIENT: N2((x, y) => (y === 0 ? ERR('#DIV/0!') : Math.trunc(x / y))),
  PI: () => Math.PI,
  RAND: () => Math.random(),
  RANDBETWEEN: N2((a, b) => Math.floor(a + Math.random() * (b - a + 1))),
  ISEVEN: N1((x) => Math.trunc(x) % 2 === 0),
  ISODD: N1((x) => Math.abs(Math.trunc(x) % 2) === 1),
});

Object.assign(FN, {
  AND: (args) => {
    for (const [v] of flatA(args)) {
      if (isErr(v)) return v;
      if (v !== null && v !== undefined && !truthy(v)) return false;
    }
    return true;
  },
  OR: (args) => {
    for (const [v] of flatA(args)) {
      if (isErr(v)) return v;
      if (truthy(v)) return true;
    }
    return false;
  },
  NOT: (args) => { const v = scal(args[0]); return isErr(v) ? v : !truthy(v); },
  SWITCH: (args) => {
    const v = scal(args[0]);
    let i = 1;
    for (; i + 1 < args.length; i += 2) {
      const c = scal(args[i]);
      if (c !== null && c !== undefined && cmpv(v, c) === 0) return args[i + 1];
    }
    return i < args.length ? args[i] : ERR('#N/A');
  },
  CHOOSE: (args) => {
    const i = num(args[0]);
    if (isErr(i)) return i;
    return Number.isInteger(i) && i >= 1 && i < args.length ? args[i] : ERR('#VALUE!');
  },
  ISBLANK: (args) => { const v = scal(args[0]); return v === null || v === undefined || v === ''; },
  ISNUMBER: (args) => typeof scal(args[0]) === 'number',
  ISTEXT: (args) => typeof scal(args[0]) === 'string',
  ISERROR: (args) => isErr(scal(args[0])),
  NA: () => ERR('#N/A'),
});
