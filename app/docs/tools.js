// The format painter and the word count.

function docPainterOn() {
  const n = selNode();
  if (!n || !n.textContent) { toast('Letakkan kursor di teks yang formatnya mau disalin'); return; }
  restore();
  const cs = getComputedStyle(n);
  const state = (c) => { try { return !!document.queryCommandState(c); } catch { return false; } };
  let bg = null;
  for (let e = n; e && e !== page; e = e.parentElement) {
    const b = getComputedStyle(e).backgroundColor;
    if (b && b !== 'transparent' && !/rgba\(.*,\s*0\)$/.test(b)) { bg = b; break; }
  }
  const font = (cs.fontFamily.split(',')[0] || '').replace(/["']/g, '').trim();
  DPAINT = {
    bold: state('bold'), italic: state('italic'), underline: state('underline'), strikeThrough: state('strikeThrough'),
    color: cs.color, bg, font: font || null, size: Math.round(parseFloat(cs.fontSize) * 0.75 * 2) / 2,
  };
  docPainterBtn(true);
  toast('Kuas format aktif: pilih (sorot) teks tujuan', 2500);
}

function docPainterOff() {
  DPAINT = null;
  docPainterBtn(false);
}

function docPainterBtn(on) {
  const b = document.querySelector('#tb-doc [data-c="painter"]');
  if (b) b.classList.toggle('on', on);
}

// Applies the captured format to the selection made by the mouse-up that follows a capture.
function docPainterApply() {
  const f = DPAINT;
  docPainterOff();
  const sel = getSelection();
  if (!f || !sel.rangeCount || sel.isCollapsed || !docInPage(sel.anchorNode)) return;
  savedRange = sel.getRangeAt(0).cloneRange();
  docStep(() => docPaint(f));
}

function docPaint(f) {
  ex('removeFormat');
  for (const c of ['bold', 'italic', 'underline', 'strikeThrough']) {
    let s = false;
    try { s = !!document.queryCommandState(c); } catch { s = false; }
    if (s !== f[c]) ex(c);
  }
  ex('foreColor', f.color);
  if (f.bg) ex('hiliteColor', f.bg);
  if (f.font) ex('fontName', typeof fontCSS === 'function' ? fontCSS(f.font) : f.font);
  if (f.size) setFontSize(f.size);
  toast('Format diterapkan', 1200);
}

// Estimated pages: layout height of the sheet (without zoom) over the paper height, plus breaks.
function docPageCount() {
  const p = dps();
  const paperPx = docPaperMM(p)[1] / 25.4 * 96;
  const h = docViewRect(page).height / docZoom();
  return Math.max(1, Math.ceil(h / paperPx)) + page.querySelectorAll('.pb').length;
}

function wordCount() {
  docReady();
  const { words, chars, withSpaces } = docCounts();
  const sel = getSelection();
  const selText = sel.rangeCount && docInPage(sel.anchorNode) ? sel.toString() : '';
  const paras = Array.from(page.querySelectorAll('p,li,h1,h2,h3,h4,blockquote,pre')).filter((e) => e.textContent.trim()).length;
  const rows = [
    ['Halaman (perkiraan)', docPageCount()],
    ['Kata', words],
    ['Karakter (tanpa spasi)', chars],
    ['Karakter (dengan spasi)', withSpaces],
    ['Paragraf', paras],
  ];
  if (selText.trim()) rows.push(['Kata di bagian yang dipilih', (selText.match(/\S+/g) || []).length]);
  const body = `<table class="wc">${rows.map(([k, v]) => `<tr><td>${esc(k)}</td><td>${esc(docNum(v))}</td></tr>`).join('')}</table>`;
  return dialog({ title: 'Hitung kata', ok: null, cancel: 'Tutup', body });
}
