// Text functions.

const fnStr = (args, i) => str(args[i]);
const fnNum = (args, i, d) => { const v = args[i] === undefined ? d : num(args[i]); if (isErr(v)) throw v; return v; };
// Lengths and positions that cannot be characters count as a failed call.
const fnCount = (n) => { if (!(n >= 0) || n > 1e7) throw new RangeError('count'); return Math.floor(n); };

Object.assign(FN, {
  LEN: (args) => fnStr(args, 0).length,
  UPPER: (args) => fnStr(args, 0).toUpperCase(),
  LOWER: (args) => fnStr(args, 0).toLowerCase(),
  PROPER: (args) => fnStr(args, 0).toLowerCase().replace(/(^|[^\p{L}])(\p{L})/gu, (m, a, b) => a + b.toUpperCase()),
  TRIM: (args) => fnStr(args, 0).trim().replace(/\s+/g, ' '),
  LEFT: (args) => fnStr(args, 0).slice(0, fnCount(fnNum(args, 1, 1))),
  RIGHT: (args) => {
    const s = fnStr(args, 0);
    const n = fnCount(fnNum(args, 1, 1));
    return n === 0 ? '' : s.slice(-n);
  },
  MID: (args) => {
    const start = fnNum(args, 1, 1);
    if (!(start >= 1)) throw new RangeError('start');
    const st = Math.floor(start) - 1;
    return fnStr(args, 0).slice(st, st + fnCount(fnNum(args, 2, 0)));
  },
  CONCAT: (args) => flatA(args).map(([v]) => str(v)).join(''),
  TEXTJOIN: (args) => {
    const sep = fnStr(args, 0);
    const skip = truthy(args[1]);
    const parts = flatA(args.slice(2)).map(([v]) => str(v));
    return (skip ? parts.filter((p) => p !== '') : parts).join(sep);
  },
  SUBSTITUTE: (args) => {
    const s = fnStr(args, 0);
    const old = fnStr(args, 1);
    return old === '' ? s : s.split(old).join(fnStr(args, 2));
  },
  REPT: (args) => {
    const s = fnStr(args, 0);
    const n = Math.max(0, Math.floor(fnNum(args, 1, 0)));
    if (s.length * n > 1e7) throw new RangeError('too long');
    return s.repeat(n);
  },
  FIND: (args) => { const p = fnStr(args, 1).indexOf(fnStr(args, 0)); return p < 0 ? ERR('#VALUE!') : p + 1; },
  SEARCH: (args) => {
    const p = fnStr(args, 1).toLowerCase().indexOf(fnStr(args, 0).toLowerCase());
    return p < 0 ? ERR('#VALUE!') : p + 1;
  },
  VALUE: (args) => num(args[0]),
  TEXT: (args) => fmtText(args[0], args[1]),
  CHAR: N1((n) => {
    const c = Math.trunc(n);
    return c >= 0 && c <= 65535 ? String.fromCharCode(c) : ERR('#VALUE!');
  }),
  CODE: (args) => { const s = fnStr(args, 0); return s === '' ? ERR('#VALUE!') : s.charCodeAt(0); },
  EXACT: (args) => fnStr(args, 0) === fnStr(args, 1),
  REPLACE: (args) => {
    const s = fnStr(args, 0);
    const p = fnNum(args, 1, 1);
    if (!(p >= 1)) throw new RangeError('position');
    const at = Math.floor(p) - 1;
    return s.slice(0, at) + fnStr(args, 3) + s.slice(at + fnCount(fnNum(args, 2, 0)));
  },
  // eslint-disable-next-line no-control-regex
  CLEAN: (args) => fnStr(args, 0).replace(/[\x00-\x1f]/g, ''),
  TERBILANG: (args) => {
    const x = num(args[0]);
    if (isErr(x)) return x;
    return Number.isFinite(x) ? terbilang(x) : ERR('#NUM!');
  },
});
FN.CONCATENATE = FN.CONCAT;
