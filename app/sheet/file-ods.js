// Reading .ods (OpenDocument spreadsheets): values, formulas and number formats from content.xml,
// walked as a stream of tags so a large file is never held as a tree. Dates are calendar fields,
// never moved by the machine's time zone; formulas come in OpenFormula and are rewritten to the
// sheet's own reference forms.

const ODS_TAG = /<(\/?)([A-Za-z_][\w.-]*(?::[\w.-]+)?)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>|<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!\[CDATA\[([\s\S]*?)\]\]>|([^<]+)/g;

// One bracketed OpenFormula reference ([.A1], [$Sheet.$A$1:.$B$2], [.A:.B], ['a b'.A1]) in the
// sheet's own form.
function odsRef(body) {
  const parts = [];
  let i = 0;
  const s = body.trim();
  // Split at ":" outside quotes.
  let q = false;
  let from = 0;
  for (; i < s.length; i++) {
    const ch = s[i];
    if (ch === "'") q = !q;
    else if (ch === ':' && !q) { parts.push(s.slice(from, i)); from = i + 1; }
  }
  parts.push(s.slice(from));
  let sheet = null;
  const out = parts.map((p, k) => {
    let t = p.trim();
    let sh = null;
    const dot = (() => {
      // The last "." outside quotes separates the sheet from the cell.
      let qq = false;
      let at = -1;
      for (let j = 0; j < t.length; j++) {
        if (t[j] === "'") qq = !qq;
        else if (t[j] === '.' && !qq) at = j;
      }
      return at;
    })();
    if (dot >= 0) {
      sh = t.slice(0, dot).replace(/^\$/, '');
      t = t.slice(dot + 1);
      if (sh[0] === "'" && sh.endsWith("'")) sh = sh.slice(1, -1).replace(/''/g, "'");
      if (sh === '') sh = null;
    }
    if (k === 0) sheet = sh;
    return t;
  });
  if (out.some((t) => /#REF!?/i.test(t))) return '#REF!';
  return (sheet !== null ? qn(sheet) + '!' : '') + out.join(':');
}

// OpenFormula text ("of:=SUM([.A1:.A3];1)") in the sheet's own form ("=SUM(A1:A3;1)"). Text
// literals pass unchanged, ";" inside them included.
function odsFormula(f) {
  let s = String(f);
  const ns = /^[a-z]+:/.exec(s);
  if (ns && ns[0] !== 'of:') return null;
  if (ns) s = s.slice(ns[0].length);
  s = s.replace(/^=+/, '');
  let out = '';
  let i = 0;
  while (i < s.length) {
    const ch = s[i];
    if (ch === '"') {
      let j = i + 1;
      for (;;) {
        const qq = s.indexOf('"', j);
        if (qq < 0) { j = s.length; break; }
        if (s[qq + 1] === '"') { j = qq + 2; continue; }
        j = qq + 1;
        break;
      }
      out += s.slice(i, j);
      i = j;
      continue;
    }
    if (ch === '[') {
      // Brackets hold references; quoted sheet names inside may hold "]".
      let j = i + 1;
      let q = false;
      while (j < s.length && (q || s[j] !== ']')) {
        if (s[j] === "'") q = !q;
        j++;
      }
      out += odsRef(s.slice(i + 1, j));
      i = j + 1;
      continue;
    }
    const atName = !/[A-Za-z0-9_.$]/.test(s[i - 1] || '');
    const m = atName ? /^(TRUE|FALSE)\s*\(\s*\)/i.exec(s.slice(i, i + 20)) : null;
    if (m) {
      out += m[1].toUpperCase();
      i += m[0].length;
      continue;
    }
    const pre = atName ? /^(?:COM\.MICROSOFT\.|_xlfn\.)(?=[A-Za-z])/.exec(s.slice(i, i + 20)) : null;
    if (pre) { i += pre[0].length; continue; }
    if (ch === '~') { out += ';'; i++; continue; }
    out += ch;
    i++;
  }
  return '=' + out;
}

// "2026-08-17" or "2026-08-17T10:30:00" as a serial, from its calendar fields.
function odsDate(t) {
  const m = /^(-?\d{4,})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2}(?:\.\d+)?))?)?/.exec(String(t));
  if (!m) return null;
  const day = ymdSerial(Number(m[1]), Number(m[2]), Number(m[3]));
  const secs = m[4] ? Number(m[4]) * 3600 + Number(m[5]) * 60 + (m[6] ? Number(m[6]) : 0) : 0;
  return day + secs / 86400;
}

// "PT10H30M00S" as a fraction of a day (durations over a day keep their whole days).
function odsTime(t) {
  const m = /^-?P(?:(\d+)D)?T?(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?$/.exec(String(t));
  if (!m) return null;
  return ((Number(m[1] || 0) * 24 + Number(m[2] || 0)) * 3600 + Number(m[3] || 0) * 60 + Number(m[4] || 0)) / 86400;
}

// Number styles by name (from both parts) to the sheet's formats, and cell styles to their number
// style; parents are followed a few steps.
function odsStyles(texts) {
  const data = new Map();
  const cellStyle = new Map();
  for (const text of texts) {
    if (!text) continue;
    const re = /<number:(number|percentage|currency|date|time|text|boolean)-style\b((?:[^>"']|"[^"]*"|'[^']*')*?)(?:\/>|>([\s\S]*?)<\/number:\1-style>)|<style:style\b((?:[^>"']|"[^"]*"|'[^']*')*?)\/?>/g;
    let m;
    while ((m = re.exec(text))) {
      if (m[1]) {
        const a = xmlAttrs(m[2]);
        const body = m[3] || '';
        let nf = null;
        if (m[1] === 'percentage') nf = 'pct';
        else if (m[1] === 'currency') {
          const sym = /<number:currency-symbol\b[^>]*>([^<]*)</.exec(body);
          nf = sym && /rp/i.test(sym[1]) ? 'rp' : /decimal-places="0"/.test(body) ? 'n0' : 'n2';
        } else if (m[1] === 'date') nf = /<number:month\b[^>]*textual="true"/.test(body) ? 'dlong' : 'date';
        else if (m[1] === 'time') nf = 'time';
        else if (m[1] === 'text') nf = 'txt';
        else if (m[1] === 'number') {
          const n = /<number:number\b([^>]*)>/.exec(body);
          if (n) {
            const na = xmlAttrs(n[1]);
            const dec = Number(na['decimal-places'] || 0);
            if (dec === 2) nf = 'n2';
            else if (na.grouping === 'true' && dec === 0) nf = 'n0';
          }
        }
        if (a.name) data.set(a.name, nf);
      } else {
        const a = xmlAttrs(m[4]);
        if (a.name && a.family === 'table-cell') cellStyle.set(a.name, { data: a['data-style-name'], parent: a['parent-style-name'] });
      }
    }
  }
  const memo = new Map();
  return (name) => {
    if (!name) return null;
    if (memo.has(name)) return memo.get(name);
    let nf = null;
    let at = name;
    for (let k = 0; k < 5 && at; k++) {
      const st = cellStyle.get(at);
      if (!st) break;
      if (st.data) { nf = data.has(st.data) ? data.get(st.data) : null; break; }
      at = st.parent;
    }
    memo.set(name, nf);
    return nf;
  };
}

// A named range or expression as the opening reads names: {name, text, sheet, base}. Relative
// parts count from the base cell.
function odsDefName(a, sheet) {
  let text = '';
  if (a['cell-range-address'] !== undefined) text = odsRef(a['cell-range-address']);
  else if (a.expression !== undefined) text = (odsFormula(a.expression) || '').replace(/^=/, '');
  let base = { r: 0, c: 0 };
  const m = /\$?([A-Za-z]{1,3})\$?(\d+)$/.exec(a['base-cell-address'] || '');
  if (m) base = { r: Number(m[2]) - 1, c: COLI(m[1]) };
  return { name: a.name, text, sheet, base };
}

// The sheets of content.xml: [{name, cells, merges, last row, last column}].
function odsWalk(xml, nfOf, info) {
  const out = [];
  out.names = [];
  let sh = null;
  let row = -1;
  let col = 0;
  let rowRep = 1;
  let rowCells = null;
  let cell = null;
  let depthAnn = 0;
  let depthTable = 0;
  let textDepth = 0;
  let paras = null;
  const flushRow = () => {
    if (!sh || !rowCells) return;
    let reps = rowCells.length ? Math.min(rowRep, OPEN_ROWS) : 1;
    // Cells made by repeating a row count against the budget of repeated cells.
    if (reps > 1) {
      const room = Math.floor(Math.max(0, BUDGET.repeat - (info.rep || 0)) / rowCells.length);
      if (reps - 1 > room) { reps = room + 1; info.repCut = true; }
      info.rep = (info.rep || 0) + (reps - 1) * rowCells.length;
    }
    for (let k = 0; k < reps; k++) {
      const r = row + k;
      if (r >= OPEN_ROWS) { info.trunc = true; break; }
      for (const [c, v, nf, txt, arr, errv] of rowCells) {
        const key = r + ',' + c;
        const cl = { v };
        if (errv) cl.e = 1;
        if (nf) cl.s = { nf };
        if (arr) Object.assign(cl, arr, { ar: arr.ar.slice() });
        sh.cells[key] = cl;
        if (txt) sh.protect.add(key);
        if (r > sh.lastR) sh.lastR = r;
        if (c > sh.lastC) sh.lastC = c;
      }
    }
    row += rowRep;
    rowCells = null;
  };
  ODS_TAG.lastIndex = 0;
  let m;
  while ((m = ODS_TAG.exec(xml))) {
    const [, close, tag, attrText, selfClose, cdata, text] = m;
    if (tag === undefined) {
      if (paras && textDepth > 0 && depthAnn === 0) {
        const t = cdata !== undefined ? cdata : text !== undefined ? xmlUnesc(text) : '';
        paras[paras.length - 1] += t;
      }
      continue;
    }
    if (tag === 'office:annotation') {
      if (!close && !selfClose) depthAnn++;
      else if (close) depthAnn = Math.max(0, depthAnn - 1);
      continue;
    }
    if (depthAnn) continue;
    if (tag === 'table:table') {
      if (close) {
        depthTable--;
        if (depthTable === 0) { flushRow(); sh = null; }
        continue;
      }
      depthTable++;
      if (depthTable > 1) continue;
      const a = xmlAttrs(attrText);
      sh = { name: a.name || '', cells: {}, merges: [], lastR: -1, lastC: -1, protect: new Set() };
      out.push(sh);
      row = 0;
      if (selfClose) { depthTable--; sh = null; }
      continue;
    }
    if ((tag === 'table:named-range' || tag === 'table:named-expression') && !close && depthTable <= 1) {
      if (out.names.length < DN_MAX) out.names.push(odsDefName(xmlAttrs(attrText), depthTable ? out.length - 1 : null));
      continue;
    }
    if (!sh || depthTable !== 1) continue;
    if (tag === 'table:table-row') {
      if (close) { flushRow(); continue; }
      if (row >= OPEN_ROWS) {
        // Past the copied area: the rest of this table only tells whether anything was cut.
        const end = xml.indexOf('</table:table>', ODS_TAG.lastIndex);
        const rest = xml.slice(ODS_TAG.lastIndex, end < 0 ? xml.length : end);
        if (/value-type=|<text:p\b/.test(rest)) info.trunc = true;
        ODS_TAG.lastIndex = end < 0 ? xml.length : end;
        continue;
      }
      const a = xmlAttrs(attrText);
      rowRep = Math.max(1, Math.min(Number(a['number-rows-repeated']) || 1, 1048576));
      col = 0;
      rowCells = [];
      if (selfClose) flushRow();
      continue;
    }
    if (tag === 'table:table-cell' || tag === 'table:covered-table-cell') {
      if (close) {
        if (cell) odsCell(cell, paras, rowCells, row, info, sh);
        col += cell ? cell.rep : 0;
        cell = null;
        paras = null;
        continue;
      }
      if (!rowCells) continue;
      const a = xmlAttrs(attrText);
      const rep = Math.max(1, Math.min(Number(a['number-columns-repeated']) || 1, 16384));
      const c = { col, rep, a, nf: nfOf(a['style-name']), covered: tag === 'table:covered-table-cell' };
      const span = Number(a['number-columns-spanned']) || 1;
      const rspan = Number(a['number-rows-spanned']) || 1;
      if ((span > 1 || rspan > 1) && row < OPEN_ROWS && col < OPEN_COLS) {
        if (sh.merges.length < OPEN_MERGES) sh.merges.push([row, col, Math.min(row + rspan - 1, OPEN_ROWS - 1), Math.min(col + span - 1, OPEN_COLS - 1)]);
        else sh.mergesCut = (sh.mergesCut || 0) + 1;
      }
      if (selfClose) {
        odsCell(c, null, rowCells, row, info, sh);
        col += rep;
      } else {
        cell = c;
        paras = [];
      }
      continue;
    }
    if (!cell) continue;
    if (tag === 'text:p' || tag === 'text:h') {
      if (close) textDepth = Math.max(0, textDepth - 1);
      else if (!selfClose) { paras.push(''); textDepth++; } else paras.push('');
      continue;
    }
    if (textDepth > 0 && !close) {
      if (tag === 'text:s') paras[paras.length - 1] += ' '.repeat(Math.min(1000, Number(xmlAttrs(attrText).c) || 1));
      else if (tag === 'text:tab') paras[paras.length - 1] += '\t';
      else if (tag === 'text:line-break') paras[paras.length - 1] += '\n';
    }
  }
  return out;
}

// One cell's entry into the row being read.
function odsCell(c, paras, rowCells, row, info, sh) {
  const a = c.a;
  const type = a['value-type'];
  let v = null;
  let nf = c.nf;
  let txt = false;
  if (type === 'float' || type === 'percentage' || type === 'currency') {
    const n = Number(a.value);
    if (Number.isFinite(n)) v = String(n);
    if (type === 'percentage') nf = 'pct';
    else if (type === 'currency' && (!nf || nf === 'txt')) nf = /^IDR$/i.test(a.currency || '') ? 'rp' : 'n2';
    if (nf === 'txt') nf = null;
  } else if (type === 'date') {
    const d = odsDate(a['date-value']);
    if (d !== null) v = String(d);
    nf = nf === 'dlong' ? 'dlong' : 'date';
  } else if (type === 'time') {
    const t = odsTime(a['time-value']);
    if (t !== null) v = String(Number(t.toFixed(10)));
    nf = 'time';
  } else if (type === 'boolean') {
    v = a['boolean-value'] === 'true' ? 'TRUE' : 'FALSE';
    nf = null;
  } else if (paras && paras.length) {
    v = paras.join('\n');
    if (v !== '' && openKeepsText(v)) { nf = 'txt'; txt = true; } else if (nf === 'txt') txt = true;
    else nf = null;
  }
  const f = a.formula ? odsFormula(a.formula) : null;
  let arr = null;
  let errv = false;
  if (f) {
    // An array formula: its range, and the result the file kept.
    const h = Number(a['number-matrix-rows-spanned']) || 0;
    const w = Number(a['number-matrix-columns-spanned']) || 0;
    if (h >= 1 && w >= 1 && h * w <= AR_MAX) {
      arr = { ar: [Math.floor(h), Math.floor(w)] };
      if (v !== null && v !== '') arr.av = v;
    }
    v = f;
    txt = false;
    if (nf === 'txt') nf = null;
    // A formula that is only an error code is that error value.
    if (!arr && ERR_CODE.test(f.slice(1).trim())) {
      v = f.slice(1).trim();
      errv = true;
    }
  }
  if (v === null || v === '') return;
  if (c.col >= OPEN_COLS) { info.trunc = true; return; }
  let reps = Math.min(c.rep, OPEN_COLS - c.col);
  if (c.rep > reps) info.trunc = true;
  if (reps > 1) {
    const room = Math.max(0, BUDGET.repeat - (info.rep || 0));
    if (reps - 1 > room) { reps = room + 1; info.repCut = true; }
    info.rep = (info.rep || 0) + reps - 1;
  }
  for (let k = 0; k < reps; k++) rowCells.push([c.col + k, v, nf, txt, arr, errv]);
}

async function openOdsBook(bytes, info) {
  const pkg = await pkgOpen(bytes);
  const content = pkg.text('content.xml');
  if (content === null) throw new Error('content.xml missing');
  const nfOf = odsStyles([pkg.text('styles.xml'), content]);
  const raw = odsWalk(content, nfOf, info);
  if (raw.length > SHEETS_MAX) info.cut = true;
  const use = raw.slice(0, SHEETS_MAX);
  const sheets = use.map((x) => {
    const sh = newSheet(x.name);
    sh.cells = x.cells;
    sh.merges = x.merges;
    if (x.mergesCut) sh.mergesCut = x.mergesCut;
    sh.protect = x.protect;
    openArrayCells(sh);
    openSize(sh, x.lastR, x.lastC);
    openFitMerges(sh);
    return sh;
  });
  info.names += openDefNames(sheets, raw.names);
  openNames(sheets, use.map((x) => x.name));
  return sheets;
}
