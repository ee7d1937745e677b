// Pagination for printing: the paper and margins of the shown app, documents cut into pages at
// block, row, item and line boundaries, and sheets cut into bands of rows and columns. The pages
// built here are exactly what is printed.

const MM = 96 / 25.4;
const PAPER = { A4: [210, 297], F4: [215, 330], A5: [148, 210], Letter: [216, 279], Legal: [216, 356] };
const SPS0 = { sz: 'A4', or: 'p', fit: '', rep: 0, grid: 0, ctr: 0, mt: 19, mb: 19, ml: 18, mr: 18 };
const MPRESET = {
  doc: [['Normal', 25, 25, 22, 22], ['Sempit', 12.7, 12.7, 12.7, 12.7], ['Lebar', 25, 25, 50, 50],
    ['Surat dinas', 30, 30, 40, 30], ['Skripsi', 40, 30, 40, 30]],
  sheet: [['Normal', 19, 19, 18, 18], ['Sempit', 19, 19, 6, 6], ['Lebar', 25, 25, 25, 25]],
};
// The smallest content box margins may leave, in mm.
const PV_MIN_BOX = 20;
// A page box exactly as tall as the paper spills onto an extra sheet in some engines; WebKitGTK's
// rounding of Legal paper needs more than one pixel. The page's text may still use that last strip.
const PV_SPILL = 2;
// The longest wait for one picture before pagination goes on without it.
const PV_IMG_WAIT = 1500;

function sheetPs() {
  const sh = S.sheet ? cur() : null;
  return Object.assign({}, SPS0, sh && sh.ps && typeof sh.ps === 'object' ? sh.ps : {});
}

// Margins that would leave no content box are shrunk in proportion so a box of PV_MIN_BOX remains.
function fitMargins(size, a, b) {
  const room = size - PV_MIN_BOX;
  if (a + b <= room) return [a, b];
  const k = Math.max(0, room) / (a + b || 1);
  return [Math.floor(a * k * 10) / 10, Math.floor(b * k * 10) / 10];
}

function pvConf(app = S.app) {
  let p;
  let paper;
  if (app === 'sheet') {
    p = sheetPs();
    paper = Object.prototype.hasOwnProperty.call(PAPER, p.sz) ? PAPER[p.sz] : PAPER.A4;
  } else {
    p = dps();
    paper = Object.prototype.hasOwnProperty.call(DPAPER, p.sz) ? DPAPER[p.sz] : DPAPER.A4;
  }
  const [W, H] = p.or === 'l' ? [paper[1], paper[0]] : paper;
  const num = (v) => (Number.isFinite(Number(v)) ? Math.min(80, Math.max(0, Number(v))) : 0);
  const [mt, mb] = fitMargins(H, num(p.mt), num(p.mb));
  const [ml, mr] = fitMargins(W, num(p.ml), num(p.mr));
  return { W, H, mt, mb, ml, mr };
}

function relTop(el, root) {
  let y = 0;
  for (let n = el; n && n !== root; n = n.offsetParent) y += n.offsetTop;
  return y;
}

function measureBox(html, css, cls) {
  const box = document.createElement('div');
  box.className = 'pmeasure' + (cls ? ' ' + cls : '');
  box.style.cssText = 'position:absolute;left:-40000px;top:0;visibility:hidden;' + (css || '');
  box.innerHTML = html;
  document.body.appendChild(box);
  return box;
}

function waitImages(root) {
  const waits = [];
  for (const img of root.querySelectorAll('img')) {
    if (img.complete) continue;
    waits.push(new Promise((ok) => {
      const t = setTimeout(ok, PV_IMG_WAIT);
      const done = () => { clearTimeout(t); ok(); };
      img.addEventListener('load', done, { once: true });
      img.addEventListener('error', done, { once: true });
    }));
  }
  return Promise.all(waits);
}

// --- documents -----------------------------------------------------------------------------------

// Top and bottom of an element with its margins, from the top of root; mt is its top margin, which
// a printed page drops when the element comes first on it.
function blockExtent(el, rootTop) {
  const r = el.getBoundingClientRect();
  const cs = getComputedStyle(el);
  const mt = parseFloat(cs.marginTop) || 0;
  return { top: r.top - rootTop - mt, bottom: r.bottom - rootTop + (parseFloat(cs.marginBottom) || 0), mt };
}

// Where a text block must be cut so that its first part ends by limit (a y from the top of the
// measuring box): the first character whose line box ends below the limit, as a range boundary.
function lineCut(el, limit, rootTop) {
  const w = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const r = document.createRange();
  // A character's box is shorter than its line box by the half-leading below it.
  let slack = 0;
  const bottomAt = (node, i) => {
    r.setStart(node, i);
    r.setEnd(node, i + 1);
    const rects = r.getClientRects();
    const box = rects.length ? rects[rects.length - 1] : r.getBoundingClientRect();
    return box.bottom + slack - rootTop;
  };
  for (let t = w.nextNode(); t; t = w.nextNode()) {
    const n = t.data.length;
    if (!n) continue;
    const lh = parseFloat(getComputedStyle(t.parentElement).lineHeight);
    r.setStart(t, 0);
    r.setEnd(t, 1);
    const first = r.getBoundingClientRect();
    slack = Number.isFinite(lh) ? Math.max(0, (lh - first.height) / 2) : 0;
    if (bottomAt(t, n - 1) <= limit) continue;
    let lo = 0;
    let hi = n - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (bottomAt(t, mid) <= limit) lo = mid + 1; else hi = mid;
    }
    return { node: t, offset: lo };
  }
  return null;
}

// Splits a text block at a boundary into two blocks of the same kind; the second continues the first.
function splitBlockAt(el, at) {
  const head = document.createRange();
  head.setStart(el, 0);
  head.setEnd(at.node, at.offset);
  const tail = document.createRange();
  tail.setStart(at.node, at.offset);
  tail.setEnd(el, el.childNodes.length);
  const a = el.cloneNode(false);
  a.append(head.cloneContents());
  const b = el.cloneNode(false);
  b.append(tail.cloneContents());
  b.removeAttribute('id');
  b.style.textIndent = '0';
  // The continuation starts at the top of its page: no space above it.
  b.style.marginTop = '0';
  a.style.marginBottom = '0';
  return [a, b];
}

// A cut is worth making when text lies on both sides of it.
function splitUseful(el, at) {
  const r = document.createRange();
  r.setStart(el, 0);
  r.setEnd(at.node, at.offset);
  if (!r.toString().trim()) return false;
  r.setStart(at.node, at.offset);
  r.setEnd(el, el.childNodes.length);
  return !!r.toString().trim();
}

const PV_TEXT_BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'DIV', 'LI']);

// Header rows of a table: those of its head section, or its first row when every cell is a header.
function headRows(table) {
  const rows = Array.from(table.rows);
  const inHead = rows.filter((tr) => tr.parentElement && tr.parentElement.tagName === 'THEAD');
  if (inHead.length) return inHead;
  const first = rows[0];
  if (first && first.cells.length && Array.from(first.cells).every((c) => c.tagName === 'TH')) return [first];
  return [];
}

async function docPages() {
  if (typeof syncDoc === 'function') syncDoc();
  const c = pvConf('doc');
  const cw = (c.W - c.ml - c.mr) * MM;
  const ch = (c.H - c.mt - c.mb) * MM;
  const html = S.doc && typeof S.doc.html === 'string' ? S.doc.html : '';
  const box = measureBox(html, `width:${cw}px;padding:0;margin:0;min-height:0;box-shadow:none;background:none`, 'page');
  try {
    await waitImages(box);
    // A picture taller than a page is scaled down to fit one, keeping its shape.
    for (const img of box.querySelectorAll('img')) {
      if (img.getBoundingClientRect().height > ch) {
        img.style.width = 'auto';
        img.style.height = Math.floor(ch - 2) + 'px';
        img.style.maxWidth = '100%';
        img.style.objectFit = 'contain';
      }
    }
    return docPagesOf(box, c, cw, ch);
  } finally {
    box.remove();
  }
}

function docPagesOf(box, c, cw, ch) {
  const rootTop = box.getBoundingClientRect().top;
  const pages = [];
  let cur = [];
  let t0 = 0;
  const close = () => {
    if (cur.length) pages.push(cur);
    cur = [];
  };
  // Places a measured piece; answers whether it opened a new page.
  // The first block of a page is printed without its top margin, so the page starts below it.
  const place = (ext, node) => {
    let fresh = false;
    if (!cur.length) t0 = ext.top + (ext.mt || 0);
    else if (ext.bottom - t0 > ch) {
      close();
      t0 = ext.top + (ext.mt || 0);
      fresh = true;
    }
    cur.push(node);
    return fresh;
  };
  const kids = Array.from(box.childNodes);
  for (let i = 0; i < kids.length; i++) {
    const el = kids[i];
    if (el.nodeType !== 1) {
      if (el.nodeType === 3 && el.data.trim()) cur.push(el.cloneNode(true));
      continue;
    }
    if (el.classList.contains('pb')) {
      close();
      continue;
    }
    const ext = blockExtent(el, rootTop);
    const tall = ext.bottom - ext.top > ch;
    const tag = el.tagName;
    if (tall && tag === 'TABLE' && el.rows.length > 1) {
      splitTable(el, rootTop, ch, place, () => t0, (v) => { t0 = v; });
      continue;
    }
    if (tall && (tag === 'OL' || tag === 'UL') && el.children.length > 1) {
      splitList(el, rootTop, ch, place, () => t0);
      continue;
    }
    if (tall && PV_TEXT_BLOCKS.has(tag) && el.textContent.trim()) {
      // A text block that does not fit: the lines that fit stay here, the rest goes on.
      const top = cur.length ? t0 : ext.top + ext.mt;
      const at = lineCut(el, top + ch, rootTop);
      if (at && splitUseful(el, at)) {
        const [a, b] = splitBlockAt(el, at);
        el.replaceWith(a, b);
        kids.splice(i, 1, a, b);
        i--;
        continue;
      }
      if (cur.length) {
        // Not one line fits below what is on this page: start the block on a new page.
        close();
        i--;
        continue;
      }
    }
    place(ext, el.cloneNode(true));
  }
  close();
  if (!pages.length) pages.push([]);
  return pages.map((nodes, i) => docPageEl(nodes, i, pages.length, c));
}

function splitTable(table, rootTop, ch, place, getT0, setT0) {
  const heads = headRows(table);
  const headSet = new Set(heads);
  const hH = heads.reduce((s, tr) => s + tr.getBoundingClientRect().height, 0);
  const cols = Array.from(table.children).filter((n) => n.tagName === 'COLGROUP' || n.tagName === 'COL');
  let body = null;
  let first = true;
  for (const tr of Array.from(table.rows)) {
    if (!first && headSet.has(tr)) continue;
    const r = tr.getBoundingClientRect();
    const ext = { top: r.top - rootTop, bottom: r.bottom - rootTop };
    if (!body || ext.bottom - getT0() > ch) {
      const later = !!body;
      if (later) first = false;
      const t = table.cloneNode(false);
      for (const cg of cols) t.append(cg.cloneNode(true));
      if (later && heads.length) {
        const th = document.createElement('thead');
        for (const h of heads) th.append(h.cloneNode(true));
        t.append(th);
      }
      body = document.createElement('tbody');
      t.append(body);
      // Room for the repeated head above the first row of a following page.
      if (place(ext, t) && later && heads.length) setT0(getT0() - hH);
    }
    body.append(tr.cloneNode(true));
  }
}

function splitList(list, rootTop, ch, place, getT0) {
  const ol = list.tagName === 'OL';
  const base = ol && list.hasAttribute('start') ? Number(list.getAttribute('start')) || 1 : 1;
  let part = null;
  let n = 0;
  for (const li of Array.from(list.children)) {
    const ext = blockExtent(li, rootTop);
    if (!part || ext.bottom - getT0() > ch) {
      part = list.cloneNode(false);
      if (ol) part.setAttribute('start', String(base + n));
      // The part's own list, not the item, is what comes first on a page.
      place({ ...ext, mt: 0 }, part);
    }
    part.append(li.cloneNode(true));
    n++;
  }
}

function pnText(p, i, n) {
  if (p.pnf === 'h') return 'Halaman ' + (i + 1);
  if (p.pnf === 'hn') return 'Halaman ' + (i + 1) + ' dari ' + n;
  return String(i + 1);
}

function hfLine(text, css, align) {
  const el = document.createElement('div');
  el.className = 'phx';
  el.style.cssText = css + ';text-align:' + align;
  el.textContent = text;
  return el;
}

function docPageEl(nodes, i, n, c) {
  const p = dps();
  const pg = document.createElement('div');
  pg.className = 'page ppg';
  pg.style.cssText = `width:${c.W}mm;height:calc(${c.H}mm - ${PV_SPILL}px);padding:${c.mt}mm ${c.mr}mm ${c.mb}mm ${c.ml}mm;`
    + 'margin:0;min-height:0;box-shadow:none;box-sizing:border-box;overflow:hidden;background:#fff';
  for (const d of Array.isArray(p.deco) ? p.deco : []) {
    const src = typeof imgDataURL === 'function' ? imgDataURL(d.src) : '';
    if (!src) continue;
    const im = document.createElement('img');
    im.src = src;
    im.alt = '';
    im.className = 'pdeco';
    im.style.cssText = `position:absolute;left:${Number(d.x) || 0}mm;top:${Number(d.y) || 0}mm;width:${Number(d.w) || 10}mm;height:${Number(d.h) || 10}mm;pointer-events:none;max-width:none`;
    pg.append(im);
  }
  const body = document.createElement('div');
  body.className = 'pbody';
  body.style.cssText = `height:calc(100% + ${PV_SPILL}px);overflow:hidden;position:relative`;
  body.append(...nodes);
  pg.append(body);
  const side = `left:${c.ml}mm;right:${c.mr}mm`;
  const ha = DOC_HA.includes(p.ha) ? p.ha : 'center';
  const hy = Math.max(4, c.mt / 2 - 2.5);
  const fy = Math.max(4, c.mb / 2 - 2.5);
  if (p.hdr) pg.append(hfLine(p.hdr, `${side};top:${hy}mm`, ha));
  if (p.ftr) pg.append(hfLine(p.ftr, `${side};bottom:${fy}mm`, ha));
  if (p.pn && (i > 0 || p.pn1)) {
    const t = pnText(p, i, n);
    if (p.pn === 'hr') pg.append(hfLine(t, `${side};top:${hy}mm`, 'right'));
    else if (p.pn === 'fr') pg.append(hfLine(t, `${side};bottom:${fy}mm`, 'right'));
    else pg.append(hfLine(t, `${side};bottom:${fy}mm`, 'center'));
  }
  return pg;
}

// --- sheets --------------------------------------------------------------------------------------

// The last row and column that print: cells with a value or a style, merges and pictures.
function sheetPrintRange(sh) {
  let r2 = -1;
  let c2 = -1;
  for (const k of Object.keys(sh.cells || {})) {
    const cell = sh.cells[k];
    if (!cell || ((cell.v === '' || cell.v === null || cell.v === undefined) && !cell.s)) continue;
    r2 = Math.max(r2, CKR(k));
    c2 = Math.max(c2, CKC(k));
  }
  for (const m of sh.merges || []) {
    r2 = Math.max(r2, m[2]);
    c2 = Math.max(c2, m[3]);
  }
  const rows = Number(sh.rows) || 1000;
  const cols = Number(sh.cols) || 130;
  for (const im of sh.imgs || []) {
    let r = im.r;
    for (let y = (Number(im.dy) || 0) + (Number(im.h) || 0); y > 0 && r < rows; r++) y -= (sh.rowH && sh.rowH[r] > 0 ? sh.rowH[r] : RHD);
    let c = im.c;
    for (let x = (Number(im.dx) || 0) + (Number(im.w) || 0); x > 0 && c < cols; c++) x -= (sh.colW && sh.colW[c] > 0 ? sh.colW[c] : CWD);
    r2 = Math.max(r2, r - 1);
    c2 = Math.max(c2, c - 1);
  }
  return { r2, c2 };
}

function sheetHasBorders(sh) {
  for (const k of Object.keys(sh.cells || {})) {
    const s = sh.cells[k] && sh.cells[k].s;
    if (s && (s.bo || s.bd)) return true;
  }
  return false;
}

// The printed range of the active sheet as parts of one table: its opening, the column
// definitions, and per row its opening and its cells (with the first column index and the span in
// printed columns). Null when nothing prints.
function sheetPrintModel() {
  const sh = cur();
  const si = S.sheet.sheets.indexOf(sh);
  newPass();
  if (typeof CFC !== 'undefined' && CFC instanceof Map) CFC.clear();
  indexMerges();
  const fhid = computeFilter(sh, si);
  const { r2, c2 } = sheetPrintRange(sh);
  if (r2 < 0 || c2 < 0) return null;
  const ps = sheetPs();
  const grid = ps.grid || !sheetHasBorders(sh);
  const colIx = [];
  for (let c = 0; c <= c2; c++) if (!(sh.hc && sh.hc[c])) colIx.push(c);
  const widths = colIx.map((c) => (sh.colW && sh.colW[c] > 0 ? sh.colW[c] : CWD));
  const cols = colIx.map((c, i) => `<col data-c="${c}" style="width:${widths[i]}px">`);
  const colSet = new Set(colIx);
  const rows = [];
  for (let r = 0; r <= r2; r++) {
    if ((sh.hr && sh.hr[r]) || fhid.has(r)) continue;
    const h = sh.rowH && sh.rowH[r] > 0 ? sh.rowH[r] : 0;
    const cells = [];
    for (let ci = 0; ci < colIx.length; ci++) {
      const c = colIx[ci];
      const m = mAt(r, c);
      let attrs = '';
      let cs = 1;
      if (m) {
        if (m[0] !== r || m[1] !== c) {
          // Covered by a merge; a merge whose anchor is hidden shows from its first shown position.
          const anchorShown = colSet.has(m[1]) && !(sh.hr && sh.hr[m[0]]) && !fhid.has(m[0]);
          if (anchorShown || !(r === firstShownRow(sh, fhid, m[0], m[2]) && c === colIx.find((x) => x >= m[1]))) continue;
        }
        let rs = 0;
        for (let y = r; y <= Math.min(m[2], r2); y++) if (!((sh.hr && sh.hr[y]) || fhid.has(y))) rs++;
        cs = 0;
        for (let x = c; x <= Math.min(m[3], c2); x++) if (colSet.has(x)) cs++;
        if (rs > 1) attrs += ` rowspan="${rs}"`;
        if (cs > 1) attrs += ` colspan="${cs}"`;
      }
      const sr = m ? m[0] : r;
      const sc = m ? m[1] : c;
      const cell = sh.cells[CK(sr, sc)];
      if (!cell) {
        cells.push({ html: `<td${attrs}></td>`, a: ci, b: ci + Math.max(1, cs) });
        continue;
      }
      const value = cell.v !== '' && cell.v != null ? cellVal(si, sr, sc) : '';
      const css = cellCSS(sh, sr, sc, cell, value, true);
      const cls = cell.s && cell.s.wr ? ' class="wr"' : '';
      const text = value === '' ? '' : disp(value, cell.s && cell.s.nf, cell.v);
      cells.push({ html: `<td${attrs}${cls} style="${esc(css)}">${esc(text)}</td>`, a: ci, b: ci + Math.max(1, cs) });
    }
    rows.push({ open: `<tr data-r="${r}"${h ? ` style="height:${h}px"` : ''}>`, cells });
  }
  return { cls: 'psheet' + (grid ? ' grid' : ''), widths, cols, rows };
}

function sheetTableHTML(m, e1, e2, rows) {
  let w = 0;
  for (let i = e1; i < e2; i++) w += m.widths[i];
  const body = rows.map((row) => {
    let h = row.open;
    for (const x of row.cells) if (x.a < e2 && x.b > e1) h += x.html;
    return h + '</tr>';
  }).join('');
  return `<table class="${m.cls}" style="table-layout:fixed;width:${w}px"><colgroup>${m.cols.slice(e1, e2).join('')}</colgroup><tbody>${body}</tbody></table>`;
}

function sheetPrintHTML(raw) {
  const m = sheetPrintModel();
  if (!m) return '';
  if (raw && typeof raw === 'object') raw.model = m;
  return sheetTableHTML(m, 0, m.widths.length, m.rows);
}

function firstShownRow(sh, fhid, a, b) {
  for (let r = a; r <= b; r++) if (!((sh.hr && sh.hr[r]) || fhid.has(r))) return r;
  return -1;
}

function blankPage(c) {
  const pg = document.createElement('div');
  pg.className = 'ppg';
  pg.style.cssText = `width:${c.W}mm;height:calc(${c.H}mm - ${PV_SPILL}px);box-sizing:border-box;overflow:hidden;background:#fff;position:relative`;
  return pg;
}

function sheetPages() {
  const c = pvConf('sheet');
  const ps = sheetPs();
  const cw = (c.W - c.ml - c.mr) * MM;
  const ch = (c.H - c.mt - c.mb) * MM;
  const m = sheetPrintModel();
  if (!m || !m.rows.length) return [blankPage(c)];
  {
    const { ry, tw } = sheetRowYs(m);
    const trs = m.rows;
    const ncol = m.widths.length;
    const xs = [0];
    for (const w of m.widths) xs.push(xs[xs.length - 1] + w);
    const th = ry[ry.length - 1][1];
    xs[xs.length - 1] = Math.max(xs[xs.length - 1], tw);
    let k = 1;
    if (ps.fit === 'w') k = Math.min(1, cw / tw);
    else if (ps.fit === 'p') k = Math.min(1, cw / tw, ch / th);
    const rep = Math.max(0, Math.min(Number(ps.rep) || 0, trs.length - 1));
    const hH = rep > 0 ? ry[rep - 1][1] : 0;
    const cbands = [];
    for (let i = 0; i < ncol;) {
      let j = i + 1;
      while (j < ncol && (xs[j + 1] - xs[i]) * k <= cw + 0.5) j++;
      cbands.push([i, j]);
      i = j;
    }
    const rbands = [];
    for (let i = rep; i < trs.length;) {
      let j = i + 1;
      while (j < trs.length && (ry[j][1] - ry[i][0]) * k <= ch - hH * k + 0.5) j++;
      rbands.push([i, j]);
      i = j;
    }
    if (!rbands.length) rbands.push([rep, trs.length]);
    const pics = sheetPrintPics(m.rows.map((row) => Number(/data-r="(\d+)"/.exec(row.open)[1])), m.cols.map((col) => Number(/data-c="(\d+)"/.exec(col)[1])), xs);
    const pages = [];
    for (const [c1, c2] of cbands) {
      const bw = xs[c2] - xs[c1];
      // Only the band's cells are printed (a merge across its edge widens what is laid out).
      const [e1, e2] = bandSpan(m.rows, c1, c2);
      const dx = xs[c1] - xs[e1];
      const shift = ps.ctr && cw - bw * k > 0 ? (cw - bw * k) / 2 : 0;
      for (const [r1, r2] of rbands) {
        const pg = blankPage(c);
        pages.push(pg);
        // Parsing and laying out every page of a large sheet takes seconds: a page gets its cells
        // when it is first needed (fillPage).
        pg._fill = () => {
          const area = document.createElement('div');
          area.style.cssText = `position:absolute;left:${c.ml}mm;top:${c.mt}mm;width:${cw}px;height:${ch}px;overflow:hidden`;
          const piece = (a, b, top, withPics) => {
            const hgt = ry[b - 1][1] - ry[a][0];
            const clip = document.createElement('div');
            clip.style.cssText = `position:absolute;left:${shift}px;top:${top}px;width:${bw * k}px;height:${hgt * k + 1}px;overflow:hidden`;
            const inner = document.createElement('div');
            inner.style.cssText = `position:absolute;left:0;top:0;transform-origin:0 0;transform:scale(${k}) translate(${-dx}px,0)`;
            inner.innerHTML = sheetTableHTML(m, e1, e2, m.rows.slice(a, b));
            if (withPics) {
              for (const p of pics) {
                if (p.ri < a || p.ri >= b) continue;
                const im = document.createElement('img');
                im.src = p.src;
                im.alt = '';
                im.style.cssText = `position:absolute;left:${p.x - xs[e1]}px;top:${ry[p.ri][0] - ry[a][0] + p.dy}px;width:${p.w}px;height:${p.h}px;max-width:none`;
                inner.append(im);
              }
            }
            clip.append(inner);
            return clip;
          };
          if (rep > 0) area.append(piece(0, rep, 0, false));
          area.append(piece(r1, r2, hH * k, true));
          pg.append(area);
        };
      }
    }
    return pages;
  }
}

// Where each printed row starts and ends, from the top of the whole table, and the table's width.
// Laying out a large sheet at once costs seconds (every cell is shaped), while most rows look
// alike: rows with the same height, cell styles and no wrapping have the same height, so one of each
// kind is measured between two copies of itself. Rows that can differ from their look alone (the
// first and the last, wrapping cells, cells spanning rows, borders, which the collapsed table shares
// with the neighbours) are measured where they stand, with one row on each side.
function sheetRowYs(m) {
  const n = m.rows.length;
  const ncol = m.widths.length;
  const inPlace = new Uint8Array(n);
  const sig = new Array(n);
  inPlace[0] = 1;
  inPlace[n - 1] = 1;
  for (let i = 0; i < n; i++) {
    const row = m.rows[i];
    let k = row.open.replace(/ data-r="\d+"/, '');
    let span = 1;
    let special = false;
    for (const x of row.cells) {
      const h = x.html;
      const rs = /^<td[^>]* rowspan="(\d+)"/.exec(h);
      if (rs) span = Math.max(span, Number(rs[1]));
      if (/^<td[^>]* class="wr"/.test(h) || /^<td[^>]* style="[^"]*border/.test(h)) special = true;
      k += '|' + h.slice(0, h.indexOf('>') + 1);
    }
    sig[i] = k;
    if (special || span > 1) for (let j = Math.max(0, i - 1); j <= Math.min(n - 1, i + span); j++) inPlace[j] = 1;
  }
  const tables = [];
  const jobs = [];
  for (let a = 0; a < n;) {
    if (!inPlace[a]) { a++; continue; }
    let b = a;
    while (b < n && inPlace[b]) b++;
    const from = Math.max(0, a - 1);
    jobs.push({ kind: 'run', a, b, from });
    tables.push(sheetTableHTML(m, 0, ncol, m.rows.slice(from, Math.min(n, b + 1))));
    a = b;
  }
  const kinds = new Map();
  for (let i = 0; i < n; i++) {
    if (inPlace[i] || kinds.has(sig[i])) continue;
    kinds.set(sig[i], jobs.length);
    jobs.push({ kind: 'look', i });
    tables.push(sheetTableHTML(m, 0, ncol, [m.rows[i], m.rows[i], m.rows[i]]));
  }
  const box = measureBox(tables.join(''), 'width:max-content', '');
  try {
    const els = box.querySelectorAll(':scope > table');
    const heights = new Float64Array(n);
    const lookH = [];
    let top0 = 0;
    jobs.forEach((job, t) => {
      const table = els[t];
      const tTop = table.getBoundingClientRect().top;
      const rects = Array.from(table.rows, (tr) => tr.getBoundingClientRect());
      if (job.kind === 'look') {
        lookH[t] = rects[1].height;
        return;
      }
      if (job.a === 0) top0 = rects[0].top - tTop;
      for (let i = job.a; i < job.b; i++) heights[i] = rects[i - job.from].height;
    });
    const ry = new Array(n);
    let y = top0;
    for (let i = 0; i < n; i++) {
      const h = inPlace[i] ? heights[i] : lookH[kinds.get(sig[i])];
      ry[i] = [y, y + h];
      y += h;
    }
    return { ry, tw: els[0].getBoundingClientRect().width };
  } finally {
    box.remove();
  }
}

// Gives a page whose cells wait (a sheet page) its cells.
function fillPage(pg) {
  const f = pg._fill;
  if (!f) return;
  pg._fill = null;
  f();
}

// The columns a band lays out: its own, widened by every merge that crosses its edges.
function bandSpan(rows, c1, c2) {
  let e1 = c1;
  let e2 = c2;
  for (let again = true; again;) {
    again = false;
    for (const row of rows) {
      for (const x of row.cells) {
        if (x.a < e2 && x.b > e1 && (x.a < e1 || x.b > e2)) {
          e1 = Math.min(e1, x.a);
          e2 = Math.max(e2, x.b);
          again = true;
        }
      }
    }
  }
  return [e1, e2];
}

// Sheet pictures at their printed positions: anchored at the first printed row and column at or
// after their own anchor.
function sheetPrintPics(rowIx, colIx, xs) {
  const sh = cur();
  const out = [];
  for (const im of sh.imgs || []) {
    const src = typeof imgDataURL === 'function' ? imgDataURL(im.src) : '';
    if (!src) continue;
    const ri = rowIx.findIndex((r) => r >= im.r);
    const ci = colIx.findIndex((c) => c >= im.c);
    if (ri < 0 || ci < 0) continue;
    out.push({ src, ri, x: xs[ci] + (Number(im.dx) || 0), dy: Number(im.dy) || 0, w: Number(im.w) || 100, h: Number(im.h) || 100 });
  }
  return out;
}

async function buildPages() {
  if (S.app === 'doc') return docPages();
  if (S.app === 'sheet') {
    commitEdits();
    return sheetPages();
  }
  return null;
}
