// Sheet tabs: switching, adding, duplicating, moving, renaming and deleting sheets.

// A vertical wheel over the tabs scrolls them sideways.
function tabsWheel(e) {
  const bar = e.currentTarget;
  if (e.ctrlKey || !e.deltaY || Math.abs(e.deltaX) > Math.abs(e.deltaY) || bar.scrollWidth <= bar.clientWidth) return;
  e.preventDefault();
  bar.scrollLeft += e.deltaY;
}

function renderTabs() {
  const bar = document.getElementById('sheetTabs');
  if (!bar || !S.sheet) return;
  if (!bar.dataset.wired) {
    bar.dataset.wired = '1';
    bar.addEventListener('wheel', tabsWheel, { passive: false });
  }
  bar.textContent = '';
  S.sheet.sheets.forEach((sh, i) => {
    const b = document.createElement('button');
    const on = i === S.sheet.active;
    b.className = on ? 'on' : '';
    b.dataset.i = i;
    b.textContent = sh.name;
    if (on) {
      const cr = document.createElement('span');
      cr.className = 'cr';
      cr.textContent = '▾';
      b.appendChild(cr);
    }
    b.title = on ? 'Klik untuk menu: ganti nama, gandakan, pindah, hapus' : 'Klik kanan untuk menu';
    b.addEventListener('click', () => tabClick(i));
    // The grid keeps the keys while tabs are pressed (as after every tab action).
    b.addEventListener('mousedown', (e) => { if (e.button === 0) e.preventDefault(); });
    b.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      if (editing && !commitEdit()) return;
      if (S.sheet.active !== i) switchSheet(i);
      sheetTabMenu(i);
    });
    bar.appendChild(b);
  });
  const add = document.createElement('button');
  add.className = 'add';
  add.append(icon('plus'));
  add.title = 'Tambah lembar';
  add.setAttribute('aria-label', 'Tambah lembar');
  add.addEventListener('click', () => { if (!editing || commitEdit()) addSheet(); });
  add.addEventListener('mousedown', (e) => { if (e.button === 0) e.preventDefault(); });
  bar.appendChild(add);
  // Many tabs scroll (they never squeeze together); the active one is brought into view in the
  // next frame, when the page is laid out anyway (measuring now would lay out the grid just drawn).
  tabsIntoView();
}

const tabsIntoView = oncePerFrame(() => {
  const bar = document.getElementById('sheetTabs');
  const on = bar && bar.querySelector('button.on');
  if (on && bar.scrollWidth > bar.clientWidth) {
    const left = on.offsetLeft - bar.offsetLeft;
    if (left < bar.scrollLeft) bar.scrollLeft = left;
    else if (left + on.offsetWidth > bar.scrollLeft + bar.clientWidth) bar.scrollLeft = left + on.offsetWidth - bar.clientWidth;
  }
});

function switchSheet(i) {
  S.sheet.active = i;
  A = { r: 0, c: 0 };
  SEL = { r1: 0, c1: 0, r2: 0, c2: 0 };
  SIMG = null;
  buildGrid();
  persistSoon();
  focusGrid();
}

function tabClick(i) {
  if (editing && !commitEdit()) return;
  if (S.sheet.active !== i) { switchSheet(i); return; }
  sheetTabMenu(i);
}

function nameUsed(name, except) {
  const low = name.toLowerCase();
  return S.sheet.sheets.some((s, j) => j !== except && String(s.name).toLowerCase() === low);
}

// A workbook holds at most SHEETS_MAX sheets (a reload keeps no more): refused with a message.
function sheetRoom() {
  if (S.sheet.sheets.length < SHEETS_MAX) return true;
  toast('Buku kerja maksimal ' + SHEETS_MAX + ' lembar');
  return false;
}

function addSheet() {
  if (!sheetRoom()) return;
  pushHist();
  const wb = S.sheet;
  let k = wb.sheets.length + 1;
  while (nameUsed(shName(k), -1)) k++;
  wb.sheets.push(newSheet(shName(k)));
  switchSheet(wb.sheets.length - 1);
}

function dupSheet(i) {
  if (!sheetRoom()) return;
  pushHist();
  const wb = S.sheet;
  const src = wb.sheets[i];
  const base = String(src.name).slice(0, 26);
  let k = 2;
  while (nameUsed(base + ' (' + k + ')', -1)) k++;
  const copy = JSON.parse(JSON.stringify({ ...src, cells: {} }));
  // The cells are copied as they are (a trip through JSON would hand short texts to the engine's
  // table of strings).
  copy.cells = histCopy(histRaw(src.cells));
  copy.name = base + ' (' + k + ')';
  for (const im of copy.imgs || []) im.id = uid();
  const before = wb.sheets.slice();
  wb.sheets.splice(i + 1, 0, copy);
  chartsSheetsChanged(before, copy, i);
  switchSheet(i + 1);
}

function moveSheet(i, d) {
  const wb = S.sheet;
  const j = i + d;
  if (j < 0 || j >= wb.sheets.length) return;
  pushHist();
  const list = wb.sheets;
  const before = list.slice();
  [list[i], list[j]] = [list[j], list[i]];
  chartsSheetsChanged(before);
  wb.active = j;
  emptyParseCache();
  buildGrid();
  persistSoon();
  focusGrid();
}

function sheetTabMenu(i) {
  const bar = document.getElementById('sheetTabs');
  const b = bar && bar.querySelector('[data-i="' + i + '"]');
  const n = S.sheet.sheets.length;
  menu(b || atPoint(0, 0), [
    { label: 'Ganti nama…', fn: () => sheetRename(i) },
    { label: 'Gandakan lembar', ic: 'copy', fn: () => dupSheet(i) },
    { label: 'Pindah ke kiri', dis: i === 0, fn: () => moveSheet(i, -1) },
    { label: 'Pindah ke kanan', dis: i === n - 1, fn: () => moveSheet(i, 1) },
    '-',
    { label: 'Hapus lembar', ic: 'trash', dis: n <= 1, fn: () => sheetDel(i) },
  ], { left: true });
}

function cleanSheetName(t) {
  return String(t || '').replace(/[[\]:*?/\\]/g, '').trim().slice(0, 31);
}

async function sheetRename(i) {
  const sh = S.sheet.sheets[i];
  if (!sh) return;
  const res = await dialog({
    title: 'Ganti nama lembar',
    body: '<label class="fld">Nama lembar<input name="nm" maxlength="31" value="' + esc(sh.name) + '"></label>',
    ok: 'Simpan',
  });
  if (res && res.r === 'ok') {
    const input = res.dlg.querySelector('input[name="nm"]');
    applySheetName(i, cleanSheetName(input ? input.value : ''));
  }
  focusGrid();
}

// The rename itself, apart from the dialog.
function applySheetName(i, name) {
  const sh = S.sheet.sheets[i];
  if (!sh || !name || name === sh.name) return false;
  if (nameUsed(name, i)) { toast('Nama itu sudah dipakai'); return false; }
  pushHist();
  const old = sh.name;
  S.sheet.sheets[i].name = name;
  renameSheetRefs(old, name);
  emptyParseCache();
  buildGrid();
  persistSoon();
  focusGrid();
  return true;
}

async function sheetDel(i) {
  const wb = S.sheet;
  if (wb.sheets.length <= 1) { toast('Lembar terakhir tidak bisa dihapus'); return; }
  const sh = wb.sheets[i];
  const res = await dialog({
    title: 'Hapus lembar?',
    body: '<p>Lembar <b class="usr">' + esc(sh.name) + '</b> dan isinya akan dihapus. Bisa dibatalkan dengan Urungkan (Ctrl+Z).</p>',
    ok: 'Hapus',
    danger: true,
  });
  if (res && res.r === 'ok') removeSheet(i);
  focusGrid();
}

function removeSheet(i) {
  const wb = S.sheet;
  if (wb.sheets.length <= 1) return;
  pushHist();
  const before = wb.sheets.slice();
  wb.sheets.splice(i, 1);
  chartsSheetsChanged(before);
  emptyParseCache();
  switchSheet(Math.max(0, i - 1));
}
