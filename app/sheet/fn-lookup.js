// Conditional aggregation, lookups and finance.

const fnBlank = (v) => v === null || v === undefined;
const fnZeroNull = (v) => (fnBlank(v) ? 0 : v);

Object.assign(FN, {
  SUMIF: (args) => sumifs(fnBlank(args[2]) ? args[0] : args[2], [[args[0], args[1]]]).sum,
  AVERAGEIF: (args) => {
    const r = sumifs(fnBlank(args[2]) ? args[0] : args[2], [[args[0], args[1]]]);
    return r.count ? r.sum / r.count : ERR('#DIV/0!');
  },
  SUMIFS: (args) => sumifs(args[0], critPairs(args, 1)).sum,
  AVERAGEIFS: (args) => {
    const r = sumifs(args[0], critPairs(args, 1));
    return r.count ? r.sum / r.count : ERR('#DIV/0!');
  },
  COUNTIF: (args) => {
    const test = crit(args[1]);
    let n = 0;
    for (const row of grid2(args[0])) for (const v of row) if (test(v)) n++;
    return n;
  },
  COUNTIFS: (args) => {
    let n = 0;
    pairedEach(args[0], critPairs(args, 0), () => { n++; });
    return n;
  },
  MAXIFS: (args) => fnExtremeIfs(args, (a, b) => b > a),
  MINIFS: (args) => fnExtremeIfs(args, (a, b) => b < a),
  SUMPRODUCT: (args) => {
    const grids = args.map(grid2);
    let total = 0;
    grids[0].forEach((row, i) => row.forEach((_, j) => {
      let p = 1;
      for (const g of grids) {
        const v = g[i] ? g[i][j] : undefined;
        p *= typeof v === 'number' ? v : 0;
      }
      total += p;
    }));
    return total;
  },
});

function fnExtremeIfs(args, better) {
  let best = null;
  pairedEach(args[0], critPairs(args, 1), (v) => {
    if (typeof v === 'number' && (best === null || better(best, v))) best = v;
  });
  return best === null ? 0 : best;
}

// VLOOKUP on rows; HLOOKUP passes the transposed table.
function fnLookupRows(v, rows, col, sortedArg) {
  v = scal(v);
  if (isErr(v)) return v;
  const width = rows.reduce((w, r) => Math.max(w, r.length), 0);
  const k = Math.trunc(num(col));
  if (!(k >= 1) || k > width) return ERR('#REF!');
  const sorted = fnBlank(sortedArg) ? true : truthy(sortedArg);
  let hit = null;
  for (const row of rows) {
    const key = row[0];
    if (fnBlank(key)) continue;
    const d = cmpv(key, v);
    if (!sorted) {
      if (d === 0) { hit = row; break; }
    } else if (d <= 0) {
      hit = row;
    } else {
      break;
    }
  }
  return hit ? fnZeroNull(hit[k - 1]) : ERR('#N/A');
}

const fnTranspose = (rows) => {
  const w = rows.reduce((m, r) => Math.max(m, r.length), 0);
  const out = [];
  for (let j = 0; j < w; j++) out.push(rows.map((r) => r[j]));
  return out;
};
const fnFlatList = (v) => grid2(v).flat();

Object.assign(FN, {
  VLOOKUP: (args) => fnLookupRows(args[0], grid2(args[1]), args[2], args[3]),
  HLOOKUP: (args) => fnLookupRows(args[0], fnTranspose(grid2(args[1])), args[2], args[3]),
  XLOOKUP: (args) => {
    const v = scal(args[0]);
    if (isErr(v)) return v;
    const keys = fnFlatList(args[1]);
    const res = fnFlatList(args[2]);
    for (let i = 0; i < keys.length; i++) {
      if (!fnBlank(keys[i]) && cmpv(keys[i], v) === 0) return fnZeroNull(res[i]);
    }
    return args.length > 3 ? args[3] : ERR('#N/A');
  },
  INDEX: (args) => {
    const rows = grid2(args[0]);
    let r = Math.trunc(num(fnOpt(args[1], 0)));
    let c = Math.trunc(num(fnOpt(args[2], 1)));
    if (rows.length === 1 && args.length === 2) { c = r; r = 1; }
    if (r === 0) r = 1;
    if (c === 0) c = 1;
    if (!(r >= 1 && r <= rows.length && c >= 1 && c <= rows[r - 1].length)) return ERR('#REF!');
    return fnZeroNull(rows[r - 1][c - 1]);
  },
  MATCH: (args) => {
    const v = scal(args[0]);
    if (isErr(v)) return v;
    const rows = grid2(args[1]);
    const list = rows.length === 1 ? rows[0] : rows.map((r) => r[0]);
    const type = num(fnOpt(args[2], 1));
    if (isErr(type)) return type;
    let pos = -1;
    for (let i = 0; i < list.length; i++) {
      const x = list[i];
      if (fnBlank(x)) continue;
      const d = cmpv(x, v);
      if (type === 0) {
        if (d === 0) return i + 1;
      } else if (type > 0 ? d <= 0 : d >= 0) {
        pos = i;
      }
    }
    return pos < 0 ? ERR('#N/A') : pos + 1;
  },
});

Object.assign(FN, {
  FV: (args) => {
    const r = num(args[0]); const n = num(args[1]); const pmt = num(args[2]); const pv = num(fnOpt(args[3], 0));
    if (r === 0) return -(pv + pmt * n);
    const q = Math.pow(1 + r, n);
    return -(pv * q + pmt * (q - 1) / r);
  },
  PV: (args) => {
    const r = num(args[0]); const n = num(args[1]); const pmt = num(args[2]); const fv = num(fnOpt(args[3], 0));
    if (r === 0) return -(fv + pmt * n);
    const q = Math.pow(1 + r, n);
    return -(fv + pmt * (q - 1) / r) / q;
  },
  NPER: (args) => {
    const r = num(args[0]); const pmt = num(args[1]); const pv = num(args[2]); const fv = num(fnOpt(args[3], 0));
    if (r === 0) return -(pv + fv) / pmt;
    return Math.log((pmt - fv * r) / (pmt + pv * r)) / Math.log(1 + r);
  },
  NPV: (args) => {
    const r = num(args[0]);
    const n = nums(args.slice(1));
    if (isErr(n)) return n;
    return n.reduce((s, x, i) => s + x / Math.pow(1 + r, i + 1), 0);
  },
  IRR: (args) => {
    const xs = nums([args[0]]);
    if (isErr(xs)) return ERR('#NUM!');
    let r = num(fnOpt(args[1], 0.1));
    for (let step = 0; step < 100; step++) {
      let f = 0;
      let df = 0;
      for (let i = 0; i < xs.length; i++) {
        f += xs[i] / Math.pow(1 + r, i);
        df -= i * xs[i] / Math.pow(1 + r, i + 1);
      }
      if (Math.abs(df) < 1e-12) return r;
      const next = r - f / df;
      if (Math.abs(next - r) < 1e-10) return next;
      r = next;
    }
    return r;
  },
  PMT: (args) => {
    const r = num(args[0]); const n = num(args[1]); const pv = num(args[2]); const fv = num(fnOpt(args[3], 0));
    if (r === 0) return -(pv + fv) / n;
    const q = Math.pow(1 + r, n);
    return -(r * (pv * q + fv)) / (q - 1);
  },
});
