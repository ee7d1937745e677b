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

function renderSheetImgs() {
  if (!gridWrap()) return;
  const layer = imgLayer();
  layer.textContent = '';
  const imgs = cur().imgs || [];
  if (SIMG && !imgs.some((m) => m.id === SIMG)) SIMG = null;
  for (const im of imgs) {
    const box = document.createElement('div');
    box.className = 'simg';
    box.dataset.id = im.id;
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
  placeSheetImgs();
}

function placeSheetImgs() {
  const layer = document.getElementById('imglayer');
  if (!layer) return;
  const imgs = cur().imgs || [];
  const z = ZOOM || 1;
  for (const box of layer.children) {
    const im = imgs.find((m) => m.id === box.dataset.id);
    const rc = im && rectOf(im.r, im.c, im.r, im.c);
    box.hidden = !rc;
    if (!rc) continue;
    box.style.left = rc.x + (im.dx || 0) * z + 'px';
    box.style.top = rc.y + (im.dy || 0) * z + 'px';
    box.style.width = im.w * z + 'px';
    box.style.height = im.h * z + 'px';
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
