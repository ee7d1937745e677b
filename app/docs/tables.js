// Tables of the page: the grid model with merged cells, selecting a rectangle of cells with
// Shift+click, row and column operations, merging and splitting, cell colours, borderless tables,
// equal widths and the header row. Every operation works on grid positions, so merged cells never
// shift a row or column out of place.

let cellAnchor = null;

// Spans are bounded the way browsers bound them; rows spans never reach past the table.
const TBL_MAX_COLSPAN = 1000;

const tblRowsOf = (table) => Array.from(table.rows);
const tblCellsOf = (tr) => Array.from(tr.cells);

// The grid of a table: pos maps each cell to {r, c, rs, cs}; occ[r][c] is the cell covering that
// position (undefined where a short row leaves a hole); rows are the table's rows in order and
// cols the number of grid columns. Each cell takes the first column of its row not covered by an
// earlier span; its spans cover the positions below and to the right. Spans are clamped to the
// table: a row span never passes the last row (a pasted span of 65,534 costs nothing) and a column
// span stays within the browsers' own bound.
function tblGrid(table) {
  const rows = tblRowsOf(table);
  const pos = new Map();
  const occ = rows.map(() => []);
  rows.forEach((tr, r) => {
    let c = 0;
    for (const cell of tblCellsOf(tr)) {
      while (occ[r][c]) c++;
      const rs = Math.max(1, Math.min(cell.rowSpan || 1, rows.length - r));
      const cs = Math.max(1, Math.min(cell.colSpan || 1, TBL_MAX_COLSPAN));
      pos.set(cell, { r, c, rs, cs });
      for (let i = r; i < r + rs; i++) for (let j = c; j < c + cs; j++) occ[i][j] = cell;
      c += cs;
    }
  });
  return { pos, occ, rows, cols: Math.max(0, ...occ.map((row) => row.length)) };
}

// The grid without the columns in which no cell starts: they exist only through column spans and
// take no room on screen, so a file need not carry them.
function tblGridCompact(g) {
  const starts = [];
  for (const p of g.pos.values()) starts[p.c] = true;
  const map = [];
  let cols = 0;
  for (let c = 0; c < g.cols; c++) { map[c] = cols; if (starts[c]) cols++; }
  map[g.cols] = cols;
  if (cols === g.cols) return g;
  const pos = new Map();
  const occ = g.rows.map(() => []);
  for (const [cell, p] of g.pos) {
    const q = { r: p.r, rs: p.rs, c: map[p.c], cs: map[p.c + p.cs] - map[p.c] };
    pos.set(cell, q);
    for (let i = q.r; i < q.r + q.rs; i++) for (let j = q.c; j < q.c + q.cs; j++) occ[i][j] = cell;
  }
  return { pos, occ, rows: g.rows, cols };
}

// The table cell of the page around a node, or null.
function tblCellOf(node) {
  const el = node && (node.nodeType === 1 ? node : node.parentElement);
  const cell = el && el.closest('td,th');
  return cell && docInPage(cell) ? cell : null;
}

// The cell at the caret (or at the start of the remembered selection).
function tblCaretCell() {
  return tblCellOf(selNode());
}

const tblNewCell = (kind) => {
  const c = document.createElement(kind === 'TH' ? 'th' : 'td');
  c.append(document.createElement('br'));
  return c;
};

// Puts a cell into row r of the grid at column c: after the last cell of that row starting left of c.
function tblPlace(g, r, c, cell) {
  const tr = g.rows[r];
  let after = null;
  for (const x of tblCellsOf(tr)) if (g.pos.get(x) && g.pos.get(x).c < c) after = x;
  if (after) after.after(cell); else tr.prepend(cell);
}

function tblSetSpan(cell, rs, cs) {
  if (rs > 1) cell.rowSpan = rs; else cell.removeAttribute('rowspan');
  if (cs > 1) cell.colSpan = cs; else cell.removeAttribute('colspan');
}

// Rows that no cell starts in or reaches into are dropped and spans are written back clamped to
// the table; a table left without cells is removed. A row covered only by a taller cell stays: it
// is a row of the grid, and splitting that cell needs it back.
function tblTidy(table) {
  let g = tblGrid(table);
  for (let r = g.rows.length - 1; r >= 0; r--) {
    if (g.rows[r].cells.length || g.occ[r].some(Boolean)) continue;
    g.rows[r].remove();
    g = tblGrid(table);
  }
  if (!g.pos.size) { tblRemove(table); return; }
  for (const [cell, p] of g.pos) {
    if ((cell.rowSpan || 1) !== p.rs || (cell.colSpan || 1) !== p.cs) tblSetSpan(cell, p.rs, p.cs);
  }
}

// Removes a table; the caret goes to the block after it (an empty paragraph when there is none).
function tblRemove(table) {
  let next = table.nextElementSibling;
  if (!next && table.parentNode === page) { next = docEmptyPara(); table.after(next); }
  table.remove();
  if (next && docInPage(next)) {
    const r = document.createRange();
    r.setStart(next, 0);
    r.collapse(true);
    const sel = getSelection();
    sel.removeAllRanges();
    sel.addRange(r);
    savedRange = r.cloneRange();
  }
}

// The caret into a cell: at the end of its content, or at its start when it is empty.
function tblCaretTo(cell) {
  if (!cell || !cell.isConnected) return;
  const r = document.createRange();
  r.selectNodeContents(cell);
  r.collapse(docBlank(cell));
  const sel = getSelection();
  sel.removeAllRanges();
  sel.addRange(r);
  savedRange = r.cloneRange();
}

// --- rows and columns ---------------------------------------------------------------------------

// A new row below (or above) the caret cell's rows: one empty data cell per grid cell of the
// neighbouring row; a cell spanning across the new row's place grows instead.
function tblInsertRow(cell, above) {
  const table = cell.closest('table');
  const g = tblGrid(table);
  const p = g.pos.get(cell);
  const ref = above ? p.r : p.r + p.rs - 1;
  const tr = document.createElement('tr');
  const done = new Set();
  for (let c = 0; c < g.cols; c++) {
    const x = g.occ[ref][c];
    if (!x) { tr.append(tblNewCell('TD')); continue; }
    if (done.has(x)) continue;
    done.add(x);
    const q = g.pos.get(x);
    const across = above ? q.r < ref : q.r + q.rs - 1 > ref;
    if (across) { x.rowSpan = q.rs + 1; continue; }
    const n = tblNewCell('TD');
    if (q.cs > 1) n.colSpan = q.cs;
    tr.append(n);
  }
  if (above) g.rows[ref].before(tr); else g.rows[ref].after(tr);
  return tr;
}

// A new column at grid boundary b (between columns b - 1 and b); from is the column whose cells
// give the kind (header or data) of the new ones.
function tblInsertCol(table, b, from) {
  const g = tblGrid(table);
  const grown = new Set();
  for (let r = 0; r < g.rows.length; r++) {
    const left = b > 0 ? g.occ[r][b - 1] : null;
    const right = g.occ[r][b];
    if (left && left === right) {
      if (!grown.has(left)) { grown.add(left); left.colSpan = g.pos.get(left).cs + 1; }
      continue;
    }
    const kindOf = g.occ[r][from];
    tblPlace(g, r, b, tblNewCell(kindOf ? kindOf.tagName : 'TD'));
  }
}

function tblDeleteRow(cell) {
  const table = cell.closest('table');
  const g = tblGrid(table);
  const r = g.pos.get(cell).r;
  if (g.rows.length <= 1) { tblRemove(table); return; }
  const moves = [];
  for (const [x, p] of g.pos) {
    if (p.r < r && p.r + p.rs - 1 >= r) x.rowSpan = p.rs - 1;
    else if (p.r === r && p.rs > 1) moves.push([x, p]);
  }
  // A cell that starts in the deleted row and spans below it moves down into the next row.
  for (const [x, p] of moves.sort((a, b) => a[1].c - b[1].c)) {
    x.remove();
    tblSetSpan(x, p.rs - 1, p.cs);
    tblPlace(g, r + 1, p.c, x);
    g.pos.set(x, { r: r + 1, c: p.c, rs: p.rs - 1, cs: p.cs });
  }
  const next = g.rows[r + 1] || g.rows[r - 1];
  g.rows[r].remove();
  tblTidy(table);
  if (table.isConnected) tblCaretTo(next && next.isConnected ? next.cells[0] : table.rows[0].cells[0]);
}

function tblDeleteCol(cell) {
  const table = cell.closest('table');
  const g = tblGrid(table);
  const c = g.pos.get(cell).c;
  if (g.cols <= 1) { tblRemove(table); return; }
  const seen = new Set();
  for (let r = 0; r < g.rows.length; r++) {
    const x = g.occ[r][c];
    if (!x || seen.has(x)) continue;
    seen.add(x);
    const p = g.pos.get(x);
    if (p.cs > 1) x.colSpan = p.cs - 1; else x.remove();
  }
  tblTidy(table);
  if (!table.isConnected) return;
  const ng = tblGrid(table);
  const row = Math.min(g.pos.get(cell).r, ng.rows.length - 1);
  tblCaretTo(ng.occ[row][Math.min(c, ng.cols - 1)] || table.rows[0].cells[0]);
}

// Tab in the last cell: a new row below the last grid row, the caret in its first cell.
function tblTabRow(cell) {
  const table = cell.closest('table');
  tblTidy(table);
  const g = tblGrid(table);
  const last = g.occ[g.rows.length - 1].find(Boolean) || cell;
  const tr = tblInsertRow(last, false);
  tblCaretTo(tr.cells[0] || table.rows[table.rows.length - 1].cells[0]);
}

// --- cell selection -----------------------------------------------------------------------------

function tblClearSel() {
  if (!page) return;
  for (const c of page.querySelectorAll('.csel')) {
    c.classList.remove('csel');
    if (!c.classList.length) c.removeAttribute('class');
  }
}

// The rectangle spanned by two cells of a grid, with their spans.
function tblRect(g, a, b) {
  const p = g.pos.get(a), q = g.pos.get(b);
  return {
    r0: Math.min(p.r, q.r), c0: Math.min(p.c, q.c),
    r1: Math.max(p.r + p.rs - 1, q.r + q.rs - 1), c1: Math.max(p.c + p.cs - 1, q.c + q.cs - 1),
  };
}

function tblSelectRect(table, rect) {
  const g = tblGrid(table);
  for (const [cell, p] of g.pos) {
    if (p.r >= rect.r0 && p.r <= rect.r1 && p.c >= rect.c0 && p.c <= rect.c1) cell.classList.add('csel');
  }
}

function tblMouseDown(e) {
  tblClearSel();
  const cell = tblCellOf(e.target);
  if (e.shiftKey && cell && cellAnchor && cellAnchor !== cell && cellAnchor.isConnected &&
      cellAnchor.closest('table') === cell.closest('table')) {
    e.preventDefault();
    const table = cell.closest('table');
    tblSelectRect(table, tblRect(tblGrid(table), cellAnchor, cell));
    return;
  }
  cellAnchor = cell;
}

// Selected cells of the page's table around the caret (or of any table when the caret is elsewhere).
function tblSelected() {
  return page ? Array.from(page.querySelectorAll('td.csel, th.csel')) : [];
}

// --- merge and split ----------------------------------------------------------------------------

// Grows a rectangle until no cell crosses its edge, so that a merge never cuts a merged cell.
function tblGrow(g, rect) {
  let changed = true;
  while (changed) {
    changed = false;
    for (let r = rect.r0; r <= rect.r1; r++) {
      for (let c = rect.c0; c <= rect.c1; c++) {
        const x = g.occ[r] && g.occ[r][c];
        if (!x) continue;
        const p = g.pos.get(x);
        const nr0 = Math.min(rect.r0, p.r), nc0 = Math.min(rect.c0, p.c);
        const nr1 = Math.max(rect.r1, p.r + p.rs - 1), nc1 = Math.max(rect.c1, p.c + p.cs - 1);
        if (nr0 !== rect.r0 || nc0 !== rect.c0 || nr1 !== rect.r1 || nc1 !== rect.c1) {
          Object.assign(rect, { r0: nr0, c0: nc0, r1: nr1, c1: nc1 });
          changed = true;
        }
      }
    }
  }
  return rect;
}

// Trailing line breaks of a cell (the placeholder of an empty cell).
function tblTrimEnd(cell) {
  while (cell.lastChild && (cell.lastChild.nodeName === 'BR' || cell.lastChild.nodeType === 3 && !cell.lastChild.data.trim())) {
    cell.lastChild.remove();
  }
}

function tblMerge() {
  const cells = tblSelected();
  const table = cells.length ? cells[0].closest('table') : null;
  const mine = cells.filter((c) => c.closest('table') === table);
  if (mine.length < 2) { toast('Pilih beberapa sel: klik sel pertama, lalu Shift+klik sel terakhir'); return false; }
  const g = tblGrid(table);
  let rect = null;
  for (const c of mine) {
    const p = g.pos.get(c);
    const q = { r0: p.r, c0: p.c, r1: p.r + p.rs - 1, c1: p.c + p.cs - 1 };
    rect = rect ? { r0: Math.min(rect.r0, q.r0), c0: Math.min(rect.c0, q.c0), r1: Math.max(rect.r1, q.r1), c1: Math.max(rect.c1, q.c1) } : q;
  }
  tblGrow(g, rect);
  const inside = [];
  for (const [cell, p] of g.pos) {
    if (p.r >= rect.r0 && p.r <= rect.r1 && p.c >= rect.c0 && p.c <= rect.c1) inside.push([cell, p]);
  }
  inside.sort((a, b) => a[1].r - b[1].r || a[1].c - b[1].c);
  const keep = g.occ[rect.r0][rect.c0] || inside[0][0];
  for (const [cell] of inside) {
    if (cell === keep) continue;
    // A cell holding only a picture (or a table, a rule) is not blank: its content moves too.
    if (!docBlank(cell)) {
      if (docBlank(keep)) keep.replaceChildren(...cell.childNodes);
      else {
        tblTrimEnd(keep);
        keep.append(document.createTextNode(' '), ...cell.childNodes);
      }
    }
    cell.remove();
  }
  tblSetSpan(keep, rect.r1 - rect.r0 + 1, rect.c1 - rect.c0 + 1);
  keep.classList.remove('csel');
  if (!keep.classList.length) keep.removeAttribute('class');
  tblTidy(table);
  tblCaretTo(keep);
  cellAnchor = null;
  toast('Sel digabung');
  return true;
}

function tblSplit(cell) {
  const table = cell.closest('table');
  const g = tblGrid(table);
  const p = g.pos.get(cell);
  if (p.rs < 2 && p.cs < 2) { toast('Sel ini tidak hasil gabungan'); return false; }
  tblSetSpan(cell, 1, 1);
  for (let r = p.r; r < p.r + p.rs; r++) {
    let after = r === p.r ? cell : null;
    for (let c = p.c; c < p.c + p.cs; c++) {
      if (r === p.r && c === p.c) continue;
      const n = tblNewCell(cell.tagName);
      if (after) after.after(n); else tblPlace(g, r, p.c, n);
      after = n;
    }
  }
  return true;
}

// --- looks --------------------------------------------------------------------------------------

function tblShadeCells(color) {
  const sel = tblSelected();
  const cells = sel.length ? sel : [tblCaretCell()].filter(Boolean);
  for (const c of cells) {
    c.style.backgroundColor = color || '';
    if (c.getAttribute('style') === '') c.removeAttribute('style');
  }
  return cells.length > 0;
}

// Equal columns: widths in percent of the table by column span. Widths an imported table carries
// elsewhere (cell width attributes, column elements) would win over them, so they go.
function tblEqualWidths(table) {
  const g = tblGrid(table);
  if (!g.cols) return;
  for (const col of Array.from(table.querySelectorAll('col, colgroup'))) if (col.closest('table') === table) col.remove();
  for (const [cell, p] of g.pos) {
    cell.removeAttribute('width');
    cell.style.minWidth = '';
    cell.style.maxWidth = '';
    cell.style.width = (100 / g.cols * p.cs).toFixed(2) + '%';
  }
  table.style.tableLayout = '';
  if (!table.style.width && !table.getAttribute('width')) table.style.width = '100%';
}

// The first row's cells become header cells (or data cells again), keeping content and attributes.
function tblHeaderRow(table) {
  const tr = table.rows[0];
  if (!tr || !tr.cells.length) return;
  const kind = tr.cells[0].tagName === 'TD' ? 'th' : 'td';
  const at = tblCaretCell();
  for (const c of tblCellsOf(tr)) {
    const n = document.createElement(kind);
    for (const a of Array.from(c.attributes)) n.setAttribute(a.name, a.value);
    n.append(...c.childNodes);
    c.replaceWith(n);
    if (c === at) tblCaretTo(n);
  }
}

// --- commands -----------------------------------------------------------------------------------

// Runs a table operation on the caret's cell; nothing happens outside cells. The operation returns
// false when it changed nothing.
function tblRun(fn, needCell = true) {
  restore();
  const cell = tblCaretCell();
  if (needCell && !cell) return;
  const keep = cell ? cell.closest('table') : null;
  // Spans written larger than the table (pasted or imported) are cut down first, so that rows
  // added below do not fall under them.
  if (keep) tblTidy(keep);
  const done = docStep(() => fn(cell, keep));
  if (done === false) return;
  if (keep && keep.isConnected) tblTidy(keep);
  docChanged();
  setTimeout(updDocTb, 0);
}

const TBL = {
  rowBelow: () => tblRun((cell) => { tblCaretTo(tblInsertRow(cell, false).cells[0]); }),
  rowAbove: () => tblRun((cell) => { tblCaretTo(tblInsertRow(cell, true).cells[0]); }),
  colRight: () => tblRun((cell, table) => { const p = tblGrid(table).pos.get(cell); tblInsertCol(table, p.c + p.cs, p.c + p.cs - 1); }),
  colLeft: () => tblRun((cell, table) => { const p = tblGrid(table).pos.get(cell); tblInsertCol(table, p.c, p.c); }),
  delRow: () => tblRun((cell) => tblDeleteRow(cell)),
  delCol: () => tblRun((cell) => tblDeleteCol(cell)),
  delTable: () => tblRun((cell, table) => tblRemove(table)),
  merge: () => tblRun(() => tblMerge(), false),
  split: () => tblRun((cell) => tblSplit(cell)),
  equal: () => tblRun((cell, table) => tblEqualWidths(table)),
  header: () => tblRun((cell, table) => tblHeaderRow(table)),
  shade: (color) => tblRun(() => tblShadeCells(color), false),
  borders: (on) => tblRun((cell, table) => { table.classList.toggle('nob', !on); if (!table.classList.length) table.removeAttribute('class'); }),
};

// "Warna sel…" opens the colour picker; its change runs the cell colour action.
function tblPickColour() {
  const i = document.getElementById('dTsIn');
  if (i) i.click();
}

function tblMenuItems() {
  return [
    { label: 'Sisipkan baris di atas', fn: TBL.rowAbove },
    { label: 'Sisipkan baris di bawah', fn: TBL.rowBelow },
    { label: 'Sisipkan kolom di kiri', fn: TBL.colLeft },
    { label: 'Sisipkan kolom di kanan', fn: TBL.colRight },
    '-',
    { label: 'Gabung sel yang dipilih', fn: TBL.merge },
    { label: 'Pisahkan sel', fn: TBL.split },
    { label: 'Samakan lebar kolom', fn: TBL.equal },
    { label: 'Baris judul (tebal & berwarna)', fn: TBL.header },
    '-',
    { label: 'Warna sel…', fn: tblPickColour },
    { label: 'Hapus warna sel', fn: () => TBL.shade('') },
    { label: 'Tampilkan garis tabel', fn: () => TBL.borders(true) },
    { label: 'Tanpa garis (untuk tanda tangan / tata letak)', fn: () => TBL.borders(false) },
    '-',
    { label: 'Hapus baris', fn: TBL.delRow },
    { label: 'Hapus kolom', fn: TBL.delCol },
    { label: 'Hapus tabel', fn: TBL.delTable },
  ];
}

Object.assign(DOCACT, {
  trow: TBL.rowBelow,
  tcol: TBL.colRight,
  drow: TBL.delRow,
  dcol: TBL.delCol,
  dtbl: TBL.delTable,
  tmerge: TBL.merge,
  tshade: () => TBL.shade(docSwatch('dTsIn')),
  tmenu: (btn) => menu(btn, tblMenuItems()),
});

function tblWire() {
  page.addEventListener('mousedown', tblMouseDown);
  page.addEventListener('contextmenu', (e) => {
    const cell = tblCellOf(e.target);
    if (!cell) return;
    e.preventDefault();
    // The caret goes into the cell under the pointer unless the click is inside the selection.
    const sel = getSelection();
    if (!sel.rangeCount || tblCellOf(sel.anchorNode) !== cell) tblCaretTo(cell);
    menu(atPoint(e.clientX, e.clientY), tblMenuItems(), { left: true });
  });
}
