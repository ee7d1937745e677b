// Pictures of the page: selecting one shows the floating bar (widths, alignment, text flow, frame,
// delete) and a frame with corner handles for resizing; dragging a picture moves it to the caret
// position under the pointer.

let selImg = null;
let imgbar = null;
let imgBarTimer = 0;

const IMG_DRAG_MIN = 6;

// The picture's rectangle relative to the scrolling area's content, in its (unzoomed) pixels.
function imgBox(el) {
  const wrap = document.getElementById('docwrap');
  const r = docViewRect(el);
  const w = wrap.getBoundingClientRect();
  return { left: r.left - w.left + wrap.scrollLeft, top: r.top - w.top + wrap.scrollTop, width: r.width, height: r.height, wrap };
}

// Lays the frame 1 px around the selected picture and the bar above it, kept inside the area.
function imgPlace() {
  const fr = document.getElementById('imgfr');
  if (!imgbar || !fr) return;
  if (!selImg || !selImg.isConnected || !docInPage(selImg)) { imgHide(); return; }
  const b = imgBox(selImg);
  Object.assign(fr.style, { left: b.left - 1 + 'px', top: b.top - 1 + 'px', width: b.width + 2 + 'px', height: b.height + 2 + 'px' });
  fr.hidden = false;
  imgbar.hidden = false;
  const maxLeft = b.wrap.scrollLeft + b.wrap.clientWidth - imgbar.offsetWidth - 4;
  imgbar.style.left = Math.max(b.wrap.scrollLeft + 4, Math.min(b.left, maxLeft)) + 'px';
  imgbar.style.top = Math.max(b.wrap.scrollTop + 4, b.top - 40) + 'px';
}

function imgPlaceSoon() {
  clearTimeout(imgBarTimer);
  imgBarTimer = setTimeout(imgPlace, 30);
}

function imgSelect(el) {
  if (selImg && selImg !== el) selImg.classList.remove('sel');
  selImg = el;
  el.classList.add('sel');
  imgPlace();
}

function imgHide() {
  if (selImg) {
    selImg.classList.remove('sel');
    if (!selImg.classList.length) selImg.removeAttribute('class');
  }
  selImg = null;
  for (const id of ['imgbar', 'imgfr', 'imgdrop']) { const e = document.getElementById(id); if (e) e.hidden = true; }
}

// The width of the page's text column in its own pixels.
function imgTextWidth() {
  const cs = getComputedStyle(page);
  return page.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
}

// Runs a change to the selected picture as one edit, then re-places the bar.
function imgEdit(fn) {
  if (!selImg || !docInPage(selImg)) return;
  const el = selImg;
  docStep(() => fn(el));
  if (el.getAttribute('style') === '') el.removeAttribute('style');
  docChanged();
  if (el.isConnected) imgPlaceSoon(); else imgHide();
}

const IMG_ACT = {
  left: (el) => imgAlign(el, '0', 'auto'),
  center: (el) => imgAlign(el, 'auto', 'auto'),
  right: (el) => imgAlign(el, 'auto', '0'),
  fl: (el) => imgFloat(el, 'fl'),
  fr: (el) => imgFloat(el, 'fr'),
  frame: (el) => { el.style.border = el.style.border ? '' : '1px solid #555'; },
  del: (el) => { el.remove(); },
};

function imgAlign(el, ml, mr) {
  el.classList.remove('fl', 'fr');
  if (!el.classList.length) el.removeAttribute('class');
  el.style.display = 'block';
  el.style.marginLeft = ml;
  el.style.marginRight = mr;
}

// Text flow on one side; switching it on makes a wide or pixel-sized picture 40 % wide.
function imgFloat(el, cls) {
  const on = !el.classList.contains(cls);
  el.classList.remove('fl', 'fr');
  el.style.display = '';
  el.style.marginLeft = '';
  el.style.marginRight = '';
  if (on) {
    el.classList.add(cls);
    const w = el.style.width;
    if (!w.endsWith('%') || parseFloat(w) > 60) el.style.width = '40%';
  }
  el.classList.add('sel');
}

function imgBarClick(e) {
  const b = e.target.closest('button');
  if (!b || !selImg) return;
  if (b.dataset.w) imgEdit((el) => { el.style.width = b.dataset.w + '%'; el.style.height = ''; el.removeAttribute('height'); el.removeAttribute('width'); });
  else if (IMG_ACT[b.dataset.a]) imgEdit(IMG_ACT[b.dataset.a]);
  restore();
}

// --- resizing by the corner handles -------------------------------------------------------------

function imgHandleDown(e) {
  const h = e.target.closest('[data-h]');
  if (!h || !selImg || e.button !== 0) return;
  e.preventDefault();
  e.stopPropagation();
  const el = selImg;
  const z = docZoom();
  const start = docViewRect(el).width / z;
  const x0 = e.clientX;
  const west = h.dataset.h === 'nw' || h.dataset.h === 'sw';
  const max = imgTextWidth();
  let moved = false;
  const move = (ev) => {
    const dx = (ev.clientX - x0) / z;
    const w = clamp(Math.round(start + (west ? -dx : dx)), 20, Math.max(20, Math.round(max)));
    el.style.width = w + 'px';
    el.style.height = '';
    el.removeAttribute('height');
    el.removeAttribute('width');
    moved = true;
    imgPlace();
  };
  const up = () => {
    document.removeEventListener('pointermove', move, true);
    document.removeEventListener('pointerup', up, true);
    if (moved) { docChanged(); imgPlaceSoon(); }
  };
  document.addEventListener('pointermove', move, true);
  document.addEventListener('pointerup', up, true);
}

// --- moving by dragging -------------------------------------------------------------------------

// The caret position under a point as a collapsed range, or null outside the page.
function imgCaretRange(x, y) {
  const at = docCaretAt(x, y);
  if (!at || !docInPage(at.node)) return null;
  const r = document.createRange();
  try { r.setStart(at.node, at.offset); } catch { return null; }
  r.collapse(true);
  return r;
}

function imgDropMark(range) {
  const mark = document.getElementById('imgdrop');
  if (!mark) return;
  if (!range) { mark.hidden = true; return; }
  let rect = Array.from(range.getClientRects()).find((q) => q.height > 0);
  if (!rect) {
    const n = range.startContainer.nodeType === 1 ? range.startContainer.childNodes[range.startOffset] || range.startContainer : range.startContainer.parentElement;
    const el = n && (n.nodeType === 1 ? n : n.parentElement);
    if (!el) { mark.hidden = true; return; }
    rect = el.getBoundingClientRect();
  }
  const z = docZoomInRects() ? 1 : docZoom();
  const wrap = document.getElementById('docwrap');
  const w = wrap.getBoundingClientRect();
  mark.style.left = rect.left * z - w.left + wrap.scrollLeft + 'px';
  mark.style.top = rect.top * z - w.top + wrap.scrollTop + 'px';
  mark.style.height = Math.max(16, rect.height * z) + 'px';
  mark.hidden = false;
}

// Leaves a block that held only the moved picture out of the page.
function imgDropEmpty(parent) {
  if (!parent || parent === page || !docInPage(parent) || !/^(P|DIV|H[1-6])$/.test(parent.tagName)) return;
  if (parent.textContent.trim() || parent.querySelector('img,table,hr,br')) return;
  parent.remove();
}

function imgPressDown(e) {
  const el = e.target;
  // Shift+click on a picture in a cell extends the cell selection instead.
  if (!el || el.tagName !== 'IMG' || !docInPage(el) || e.button !== 0 || e.shiftKey) return;
  e.preventDefault();
  imgSelect(el);
  const x0 = e.clientX, y0 = e.clientY;
  let dragging = false;
  let target = null;
  const move = (ev) => {
    if (!dragging && Math.hypot(ev.clientX - x0, ev.clientY - y0) < IMG_DRAG_MIN) return;
    dragging = true;
    el.style.opacity = '0.45';
    const r = imgCaretRange(ev.clientX, ev.clientY);
    target = r && !el.contains(r.startContainer) && r.startContainer !== el ? r : null;
    imgDropMark(target);
  };
  const up = (ev) => {
    document.removeEventListener('pointermove', move, true);
    document.removeEventListener('pointerup', up, true);
    const mark = document.getElementById('imgdrop');
    if (mark) mark.hidden = true;
    if (!dragging) return;
    el.style.opacity = '';
    if (el.getAttribute('style') === '') el.removeAttribute('style');
    const over = document.elementFromPoint(ev.clientX, ev.clientY);
    if (!target || over === el || !over || !docInPage(over) && over !== page) { imgPlaceSoon(); return; }
    const from = el.parentElement;
    const run = () => {
      target.insertNode(el);
      imgDropEmpty(from);
    };
    docStep(run);
    docChanged();
    imgPlaceSoon();
  };
  document.addEventListener('pointermove', move, true);
  document.addEventListener('pointerup', up, true);
}

function imgWire() {
  imgbar = document.getElementById('imgbar');
  const fr = document.getElementById('imgfr');
  page.addEventListener('pointerdown', imgPressDown);
  page.addEventListener('mousedown', (e) => {
    if (e.target.tagName === 'IMG' && !e.shiftKey) e.preventDefault();
    else if (selImg) imgHide();
  });
  page.addEventListener('dragstart', (e) => { if (e.target && e.target.tagName === 'IMG') e.preventDefault(); });
  page.addEventListener('input', () => { if (selImg) imgPlaceSoon(); });
  if (imgbar) {
    imgbar.addEventListener('mousedown', (e) => e.preventDefault());
    imgbar.addEventListener('click', imgBarClick);
  }
  if (fr) fr.addEventListener('pointerdown', imgHandleDown);
}
