// Page settings as both Word readers (.docx and .doc) take them from a file: the paper, and the header
// and footer texts with where the page number stands. The readers find the values in their own
// structures; what those values mean for the page is decided here once.

// The known paper nearest a page of w × h mm, turned as the file says or as its size shows.
function wordPagePaper(ps, w, h, landscape) {
  if (!(w > 0 && h > 0)) return;
  const land = landscape || w > h;
  if (w > h) [w, h] = [h, w];
  let best = 'A4';
  let bestD = Infinity;
  for (const [name, [pw, ph]] of Object.entries(DPAPER)) {
    const d = Math.hypot(pw - w, ph - h);
    if (d < bestD) { best = name; bestD = d; }
  }
  ps.sz = best;
  ps.or = land ? 'l' : 'p';
}

// A header or footer text as read: {text, page, align}, white space folded; a text that is only a
// number is the page number itself and is shown by the page number setting instead.
function wordHfText(text, page, align) {
  let t = text.replace(/\s+/g, ' ').trim();
  if (/^\d+$/.test(t)) t = '';
  return { text: t, page, align };
}

// hf: {text, page, align} with align 'left', 'center', 'right' or null (none given).
function wordPageHeader(ps, hf) {
  ps.hdr = hf.text.slice(0, 300);
  if (hf.page) ps.pn = 'hr';
  if (hf.align) ps.ha = hf.align;
}

// A footer ending in "halaman" or "halaman dari" holds the page number in that form.
function wordPageFooter(ps, hf) {
  let text = hf.text;
  const m = /\s*halaman(\s*dari)?\s*$/i.exec(text);
  if (m) text = text.slice(0, m.index);
  ps.ftr = text.slice(0, 300);
  if (hf.page) {
    ps.pn = hf.align === 'right' ? 'fr' : 'fc';
    if (m) ps.pnf = m[1] ? 'hn' : 'h';
  } else if (hf.align) ps.ha = hf.align;
}
