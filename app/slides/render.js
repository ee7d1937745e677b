// Drawing of slides: one routine for the stage, thumbnails, print pages and the slideshow.

let deckMarkerSeq = 0;

const slPx = (v) => Math.round(v * 100) / 100 + 'px';
const SL_DASH = { dash: '8 5', dot: '2 4' };

// True when the rich text shows no characters and holds no picture.
function slideHtmlEmpty(html) {
  if (!html) return true;
  if (/<img\b/i.test(html)) return false;
  return !html.replace(/<[^>]*>/g, '').replace(/&nbsp;|&#160;|\u00a0|\s/g, '');
}

function slideElFont(el, th) {
  return el.ff ? fontCSS(el.ff) : th.font;
}

function slideElBox(el, th) {
  let s = `left:${slPx(el.x)};top:${slPx(el.y)};width:${slPx(el.w)};height:${slPx(el.h)};font-family:${slideElFont(el, th)};`;
  if (el.rot) s += `transform:rotate(${el.rot}deg);`;
  if (el.op != null && el.op < 1) s += `opacity:${el.op};`;
  if (el.sh) s += 'filter:drop-shadow(3px 5px 6px rgba(0,0,0,.35));';
  return s;
}

// The text block shared by text boxes and shapes.
function slideTextBlock(el, color, withPh) {
  const va = el.va || (el.t === 'shape' ? 'middle' : 'top');
  const jc = va === 'middle' ? 'center' : va === 'bottom' ? 'flex-end' : 'flex-start';
  const ts = `font-size:${slPx(el.fs || 24)};color:${el.c || color};text-align:${el.al || 'left'};` +
    `font-weight:${el.b ? 700 : 400};line-height:${el.lh || 1.25};` + (el.nw ? 'white-space:nowrap;' : '');
  const ph = withPh && el.ph ? ` data-ph="${esc(el.ph)}"` : '';
  return `<div class="tw" style="justify-content:${jc}"><div class="tx" style="${esc(ts)}"${ph}>${el.html || ''}</div></div>`;
}

function elHTML(el, th, opt) {
  th = th || T();
  const edit = !!(opt && opt.edit);
  const base = `data-id="${esc(el.id)}" data-t="${el.t}"`;
  if (el.t === 'line') return slideLineHTML(el, th, base);
  let style = slideElBox(el, th);
  if (el.t === 'text') {
    const empty = slideHtmlEmpty(el.html);
    if (el.fill) style += `background:${el.fill};`;
    if (el.ln) style += `border:${el.lw || 2}px ${el.ld === 'dash' ? 'dashed' : el.ld === 'dot' ? 'dotted' : 'solid'} ${el.ln};`;
    return `<div class="el${empty ? ' empty' : ''}" ${base} style="${esc(style)}">${slideTextBlock(el, th.ink, edit)}</div>`;
  }
  if (el.t === 'shape') {
    const fill = el.nf ? 'none' : el.fill || th.acc;
    const ink = el.nf ? th.ink : isLight(el.fill || th.acc) ? '#1d1d1f' : '#ffffff';
    const stroke = el.ln ? ` stroke="${esc(el.ln)}" stroke-width="${el.lw || 2}"` +
      (SL_DASH[el.ld] ? ` stroke-dasharray="${SL_DASH[el.ld]}"` : '') : '';
    const svg = `<svg class="sp" width="${el.w}" height="${el.h}" viewBox="0 0 ${el.w} ${el.h}">` +
      `<path d="${shpPath(el.shape, el.w, el.h)}" fill="${esc(fill)}"${stroke}/></svg>`;
    return `<div class="el" ${base} style="${esc(style)}">${svg}${slideTextBlock(el, ink, false)}</div>`;
  }
  if (el.t === 'img') {
    const fit = el.fit === 'cover' || el.fit === 'fill' ? el.fit : 'contain';
    if (el.rad) style += `border-radius:${slPx(el.rad)};overflow:hidden;`;
    const is = `object-fit:${fit};` + (el.fh ? 'transform:scaleX(-1);' : '');
    const ring = el.ln ? `<i class="ring" style="border:${el.lw || 2}px ${el.ld === 'dash' ? 'dashed' : el.ld === 'dot' ? 'dotted' : 'solid'} ${el.ln};` +
      (el.rad ? `border-radius:${slPx(el.rad)}` : '') + '"></i>' : '';
    return `<div class="el" ${base} style="${esc(style)}"><img src="${esc(picURL(el.src))}" alt="" draggable="false" style="${is}">${ring}</div>`;
  }
  return `<div class="el" ${base} style="${esc(style)}">${slideTableHTML(el, th)}</div>`;
}

function slideLineHTML(el, th, base) {
  const w = el.w, h = el.h, pad = 12;
  const ox = pad - Math.min(0, w), oy = pad - Math.min(0, h);
  const bw = Math.abs(w) + 2 * pad, bh = Math.abs(h) + 2 * pad;
  let style = `left:${slPx(el.x - ox)};top:${slPx(el.y - oy)};width:${slPx(bw)};height:${slPx(bh)};`;
  if (el.rot) style += `transform:rotate(${el.rot}deg);`;
  if (el.op != null && el.op < 1) style += `opacity:${el.op};`;
  if (el.sh) style += 'filter:drop-shadow(2px 3px 3px rgba(0,0,0,.35));';
  const col = el.ln || th.ink, lw = el.lw || 3;
  const id = 'mk' + (++deckMarkerSeq);
  const mk = el.ae || el.as ? `<defs><marker id="${id}" viewBox="0 0 10 10" refX="7" refY="5" markerWidth="4" ` +
    `markerHeight="4" markerUnits="strokeWidth" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" fill="${esc(col)}"/></marker></defs>` : '';
  const xy = `x1="${ox}" y1="${oy}" x2="${ox + w}" y2="${oy + h}"`;
  const ends = (el.ae ? ` marker-end="url(#${id})"` : '') + (el.as ? ` marker-start="url(#${id})"` : '');
  return `<div class="el ln" ${base} style="${esc(style)}"><svg width="${bw}" height="${bh}">${mk}` +
    `<line ${xy} stroke="${esc(col)}" stroke-width="${lw}" stroke-linecap="round"` +
    (SL_DASH[el.ld] ? ` stroke-dasharray="${SL_DASH[el.ld]}"` : '') + `${ends}/>` +
    `<line class="hit" ${xy} stroke="transparent" stroke-width="18"/></svg></div>`;
}

function slideTableHTML(el, th) {
  const hc = el.fill || th.acc;
  const cellBase = `padding:4px 8px;vertical-align:middle;line-height:1.2;text-align:${el.al || 'left'};`;
  let out = `<table class="stbl" style="font-size:${slPx(el.fs || 18)};color:${el.c || th.ink}">`;
  el.cells.forEach((row, r) => {
    const head = el.hdr && r === 0;
    const k = el.hdr ? r - 1 : r;
    let rs = cellBase;
    if (head) rs += `background:${hc};font-weight:700;color:${isLight(hc) ? '#1d1d1f' : '#ffffff'};`;
    else if (el.band && k % 2 === 1) rs += `background:${hexA(hc, 0.16)};`;
    out += '<tr>' + row.map((h, c) => `<td data-r="${r}" data-c="${c}" style="${rs}">${h}</td>`).join('') + '</tr>';
  });
  return out + '</table>';
}

function slideFooterHTML(slide, th) {
  const d = S.deck, ft = d && d.ft;
  if (!ft) return '';
  const i = d.slides.indexOf(slide);
  if (ft.skip1 && i === 0) return '';
  let out = '';
  if (ft.date) out += `<span class="fd">${esc(new Date().toLocaleDateString('id-ID', { day: 'numeric', month: 'long', year: 'numeric' }))}</span>`;
  if (ft.txt) out += `<span class="ft">${esc(ft.txt)}</span>`;
  if (ft.num && i >= 0) out += `<span class="fn">${i + 1}</span>`;
  return out ? `<div class="sfoot" style="${esc('color:' + th.ink + ';font-family:' + th.font)}">${out}</div>` : '';
}

// Draws a slide into a 960 × 540 box. Only the editing stage shows empty placeholder boxes.
function renderSlide(slide, box) {
  const th = T();
  const edit = box.id === 'stage';
  let html = '';
  for (const el of slide.els) {
    if (!edit && el.t === 'text' && !el.fill && !el.ln && slideHtmlEmpty(el.html)) continue;
    html += elHTML(el, th, { edit });
  }
  // A colour the engine refuses would leave the box painted as the slide drawn before it.
  box.style.background = '';
  box.style.background = slide.bg || th.bg;
  if (!box.style.background) box.style.background = th.bg;
  box.innerHTML = html + slideFooterHTML(slide, th);
}
