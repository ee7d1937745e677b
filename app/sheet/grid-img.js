// Pictures and charts floating over the grid, anchored to a cell with an offset.

function imgLayer() {
  let l = document.getElementById('imglayer');
  if (!l) {
    l = document.createElement('div');
    l.id = 'imglayer';
    gridWrap().appendChild(l);
  }
  return l;
}

// The panes a picture can show in: [rows frozen, columns frozen]. Frozen rows and columns stay in
// place while the rest scrolls, so a picture reaching across panes is drawn once per pane, each copy
// cut to its pane; together they make the picture scroll with the cells it covers.
const IMG_PANES = { m: [0, 0], t: [1, 0], l: [0, 1], c: [1, 1] };

function imgPaneKeys() {
  return Object.keys(IMG_PANES).filter((k) => (!IMG_PANES[k][0] || GEO.frR) && (!IMG_PANES[k][1] || GEO.frC));
}

function renderSheetImgs() {
  if (!gridWrap()) return;
  const layer = imgLayer();
  layer.textContent = '';
  const imgs = cur().imgs || [];
  if (SIMG && !imgs.some((m) => m.id === SIMG)) SIMG = null;
  const panes = imgPaneKeys();
  layer.dataset.panes = panes.join('');
  for (const im of imgs) {
    for (const pane of panes) {
      const box = document.createElement('div');
      box.className = 'simg' + (pane === 'm' ? '' : ' fzp');
      box.dataset.id = im.id;
      box.dataset.pane = pane;
      const img = document.createElement('img');
      img.alt = '';
      img.draggable = false;
      if (/^data:image\//i.test(String(im.src))) img.src = im.src;
      box.appendChild(img);
      for (const h of ['nw', 'ne', 'sw', 'se']) {
        const s = document.createElement('span');
        s.className = 'h ' + h;
        s.dataset.h = h;
        box.appendChild(s);
      }
      layer.appendChild(box);
    }
  }
  placeSheetImgs();
}

function placeSheetImgs() {
  const layer = document.getElementById('imglayer');
  if (!layer) return;
  if (layer.dataset.panes !== imgPaneKeys().join('')) { renderSheetImgs(); return; }
  // Without pictures nothing is measured (reading the scroll position lays the page out).
  if (!layer.children.length) return;
  const imgs = cur().imgs || [];
  const byId = new Map(imgs.map((m) => [m.id, m]));
  const z = ZOOM || 1;
  const w = gridWrap();
  const st = w.scrollTop;
  const sl = w.scrollLeft;
  // Each pane in scroll coordinates: frozen rows from under the header to the freeze line, the
  // scrolling rows from that line down; columns likewise from the row headers.
  const fh = (HEADH + rowY(GEO.frR)) * z;
  const fw = (RHW + colX(GEO.frC)) * z;
  const rowBand = (frozen) => (frozen ? [HEADH * z + st, fh + st] : [fh + st, Infinity]);
  const colBand = (frozen) => (frozen ? [RHW * z + sl, fw + sl] : [fw + sl, Infinity]);
  // Room left outside an uncut side for the outline and the corner handles.
  const OUT = 8;
  for (const box of layer.children) {
    const im = byId.get(box.dataset.id);
    const pane = IMG_PANES[box.dataset.pane] || IMG_PANES.m;
    const anchor = im && im.r >= 0 && im.c >= 0 && im.r < GEO.rows && im.c < GEO.cols;
    if (!anchor) { box.hidden = true; continue; }
    const x = (RHW + colX(im.c) + (im.dx || 0)) * z + (pane[1] ? sl : 0);
    const y = (HEADH + rowY(im.r) + (im.dy || 0)) * z + (pane[0] ? st : 0);
    const bw = im.w * z;
    const bh = im.h * z;
    const [y0, y1] = rowBand(pane[0]);
    const [x0, x1] = colBand(pane[1]);
    const ct = Math.max(0, y0 - y);
    const cb = Math.max(0, y + bh - y1);
    const cl = Math.max(0, x0 - x);
    const cr = Math.max(0, x + bw - x1);
    box.hidden = ct + cb >= bh || cl + cr >= bw;
    if (box.hidden) continue;
    box.style.left = x + 'px';
    box.style.top = y + 'px';
    box.style.width = bw + 'px';
    box.style.height = bh + 'px';
    const side = (v) => (v > 0 ? v + 'px' : -OUT + 'px');
    box.style.clipPath = ct || cb || cl || cr ? 'inset(' + [ct, cr, cb, cl].map(side).join(' ') + ')' : '';
    box.classList.toggle('on', im.id === SIMG);
  }
}

function sheetAddImage(image) {
  const sh = cur();
  if ((sh.imgs || []).length >= 50) { toast('Maksimal 50 gambar per lembar'); return; }
  const k = Math.min(1, 360 / image.w, 260 / image.h);
  pushHist();
  if (!sh.imgs) sh.imgs = [];
  const im = { id: uid(), src: image.src, r: A.r, c: A.c, dx: 2, dy: 2, w: Math.round(image.w * k), h: Math.round(image.h * k) };
  sh.imgs.push(im);
  SIMG = im.id;
  renderSheetImgs();
  persistSoon();
}

// Re-anchors a picture at the cell under its top-left corner (px in unzoomed sheet coordinates).
function imgReanchor(im, x, y) {
  const c = colAt(Math.max(0, x));
  const r = rowAt(Math.max(0, y));
  im.c = c;
  im.r = r;
  im.dx = Math.max(0, Math.round(x - colX(c)));
  im.dy = Math.max(0, Math.round(y - rowY(r)));
}

// Pointer handling on pictures: select, move (more than 3 px), resize from a corner.
function imgPointerDown(e) {
  const box = e.target.closest('.simg');
  if (!box) return false;
  e.preventDefault();
  e.stopPropagation();
  if (editing && !commitEdit()) return true;
  focusGrid();
  const sh = cur();
  const im = (sh.imgs || []).find((m) => m.id === box.dataset.id);
  if (!im) return true;
  SIMG = im.id;
  placeSheetImgs();
  const z = ZOOM || 1;
  const handle = e.target.dataset.h;
  const x0 = e.clientX;
  const y0 = e.clientY;
  const start = { x: colX(im.c) + (im.dx || 0), y: rowY(im.r) + (im.dy || 0), w: im.w, h: im.h };
  let moved = false;
  const move = (ev) => {
    const dx = (ev.clientX - x0) / z;
    const dy = (ev.clientY - y0) / z;
    if (!moved && Math.abs(dx) + Math.abs(dy) <= 3) return;
    if (!moved) { pushHist(); moved = true; }
    const live = cur().imgs.find((m) => m.id === SIMG) || im;
    if (!handle) {
      imgReanchor(live, start.x + dx, start.y + dy);
    } else {
      const sx = handle.includes('w') ? -1 : 1;
      const w = Math.max(16, start.w + sx * dx);
      const h = w * start.h / start.w;
      const x = handle.includes('w') ? start.x + start.w - w : start.x;
      const y = handle.includes('n') ? start.y + start.h - h : start.y;
      live.w = Math.round(w);
      live.h = Math.round(h);
      imgReanchor(live, x, y);
    }
    placeSheetImgs();
  };
  const up = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    if (moved) persistSoon();
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
  return true;
}

function imgDelete() {
  const sh = cur();
  const i = (sh.imgs || []).findIndex((m) => m.id === SIMG);
  if (i < 0) return;
  pushHist();
  cur().imgs.splice(i, 1);
  SIMG = null;
  renderSheetImgs();
  persistSoon();
}

// Double-clicking a chart picture opens its chart dialog.
function imgDblClick(e) {
  const box = e.target.closest && e.target.closest('.simg');
  if (!box) return false;
  const im = (cur().imgs || []).find((m) => m.id === box.dataset.id);
  if (im && im.ch && typeof chartDialog === 'function') chartDialog(im);
  return true;
}
