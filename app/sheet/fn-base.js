// The function table and what its entries share: argument flattening, numeric aggregation,
// criteria with wildcards and positional pairing of ranges.

// No inherited names: a formula calling CONSTRUCTOR or __PROTO__ finds nothing.
const FN = Object.create(null);
const ALIAS = Object.assign(Object.create(null), {
  'RANK.EQ': 'RANK', 'STDEV.S': 'STDEV', 'STDEV.P': 'STDEVP', 'VAR.S': 'VAR', 'VAR.P': 'VARP',
  'MODE.SNGL': 'MODE', 'CEILING.MATH': 'CEILING', 'FLOOR.MATH': 'FLOOR', JUMLAH: 'SUM', RATARATA: 'AVERAGE',
  'RATA.RATA': 'AVERAGE', JIKA: 'IF', HITUNG: 'COUNT', BULAT: 'ROUND', HARIINI: 'TODAY',
});

const fnIsRange = (v) => v !== null && typeof v === 'object' && Array.isArray(v.rng);

// Every argument item in order as [value, fromRange].
function flatA(args) {
  const out = [];
  for (const a of args) {
    if (fnIsRange(a)) {
      for (const row of a.rng) for (const v of row) out.push([v, true]);
    } else {
      out.push([a, false]);
    }
  }
  return out;
}

function nums(args) {
  const out = [];
  for (const a of args) {
    if (a === undefined) continue;
    if (fnIsRange(a)) {
      for (const row of a.rng) {
        for (const v of row) {
          if (typeof v === 'number') out.push(v);
          else if (isErr(v)) return v;
        }
      }
    } else if (a !== null) {
      const n = num(a);
      if (isErr(n)) return n;
      out.push(n);
    }
  }
  return out;
}

const agg = (f) => (args) => {
  const n = nums(args);
  return isErr(n) ? n : f(n);
};
const N1 = (f) => (args) => {
  const x = num(args[0]);
  return isErr(x) ? x : f(x, args);
};
const N2 = (f) => (args) => {
  const x = num(args[0]);
  if (isErr(x)) return x;
  const y = num(args[1]);
  return isErr(y) ? y : f(x, y, args);
};

function grid2(v) {
  return fnIsRange(v) ? v.rng : [[v === undefined ? null : v]];
}

// An optional argument: the default when absent or blank.
const fnOpt = (v, d) => (v === undefined || v === null ? d : v);

// Glob matching with * and ? in one forward pass; a star remembers where to resume, so the cost
// stays bounded by text length times pattern length with no exponential backtracking.
function wildMatch(pat, text) {
  let p = 0;
  let t = 0;
  let star = -1;
  let mark = 0;
  while (t < text.length) {
    if (p < pat.length && (pat[p] === '?' || (pat[p] !== '*' && pat[p] === text[t]))) {
      p++;
      t++;
    } else if (p < pat.length && pat[p] === '*') {
      star = p++;
      mark = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.length && pat[p] === '*') p++;
  return p === pat.length;
}

function crit(c) {
  c = scal(c);
  if (typeof c === 'number') return (v) => v === c || (typeof v === 'string' && lit(v) === c);
  if (typeof c === 'boolean') return (v) => v === c;
  const t = str(c);
  const m = /^(<=|>=|<>|<|>|=)?([\s\S]*)$/.exec(t);
  const op = m[1] || '=';
  const rest = m[2];
  const rn = lit(rest);
  if (rest !== '' && typeof rn === 'number') {
    return (v) => {
      if (typeof v !== 'number') return op === '<>';
      const d = v - rn;
      return op === '=' ? d === 0 : op === '<>' ? d !== 0 : op === '<' ? d < 0 : op === '>' ? d > 0
        : op === '<=' ? d <= 0 : d >= 0;
    };
  }
  if (/[*?]/.test(rest)) {
    const pat = rest.toLowerCase();
    return (v) => wildMatch(pat, str(v).toLowerCase()) !== (op === '<>');
  }
  return (v) => {
    if (typeof v === 'number') return op === '<>';
    const d = cmpv(v === null || v === undefined ? '' : v, rest);
    return op === '=' ? d === 0 : op === '<>' ? d !== 0 : op === '<' ? d < 0 : op === '>' ? d > 0
      : op === '<=' ? d <= 0 : d >= 0;
  };
}

// Positions of `base` where every (range, test) pair passes; each gives the base value there.
function pairedEach(base, pairs, each) {
  const rows = grid2(base);
  const tests = pairs.map(([rg, c]) => [grid2(rg), crit(c)]);
  for (let i = 0; i < rows.length; i++) {
    for (let j = 0; j < rows[i].length; j++) {
      let ok = true;
      for (const [g, test] of tests) {
        if (!g[i]) { ok = false; break; }
        const v = g[i][j];
        if (!test(v === undefined ? null : v)) { ok = false; break; }
      }
      if (ok) each(rows[i][j]);
    }
  }
}

function sumifs(sumRange, pairs) {
  let sum = 0;
  let count = 0;
  pairedEach(sumRange, pairs, (v) => {
    if (typeof v === 'number') { sum += v; count++; }
  });
  return { sum, count };
}

// The complete (range, criterion) pairs of args from position `from`.
function critPairs(args, from) {
  const pairs = [];
  for (let i = from; i + 1 < args.length; i += 2) pairs.push([args[i], args[i + 1]]);
  return pairs;
}
