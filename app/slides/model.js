// Slide model: the stage size, themes, shapes, animations, transitions and layouts of new slides.

const STAGE_W = 960;
const STAGE_H = 540;

const THEME_SANS = '"Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';
const THEME_SERIF = 'Georgia, "Times New Roman", serif';

const THEMES = [
  { name: 'Kertas', bg: '#ffffff', ink: '#1f2328', acc: '#c24e28', font: THEME_SANS },
  { name: 'Laut', bg: '#0f4c5c', ink: '#ffffff', acc: '#f6c85f', font: THEME_SANS },
  { name: 'Malam', bg: '#16191f', ink: '#f1f2f4', acc: '#f2a33a', font: THEME_SANS },
  { name: 'Pasir', bg: '#f3e9d6', ink: '#2d2218', acc: '#b0442a', font: THEME_SERIF },
  { name: 'Hutan', bg: '#1e3a2b', ink: '#f4f1e6', acc: '#e9b44c', font: THEME_SERIF },
  { name: 'Biru', bg: '#eef3fb', ink: '#14213d', acc: '#2f5ec4', font: THEME_SANS },
  { name: 'Ungu', bg: '#2b1d4e', ink: '#f4f0ff', acc: '#f0a6ca', font: '"Trebuchet MS", "DejaVu Sans", sans-serif' },
  { name: 'Korporat', bg: '#ffffff', ink: '#0b2545', acc: '#13315c', font: 'Calibri, Carlito, sans-serif' },
  { name: 'Hijau Daun', bg: '#f1f8ef', ink: '#1b3a1b', acc: '#3c8d2f', font: 'Verdana, "DejaVu Sans", sans-serif' },
  { name: 'Bata', bg: '#fbf5f0', ink: '#3b1f17', acc: '#b5452e', font: 'Cambria, Caladea, Georgia, serif' },
  { name: 'Abu Modern', bg: '#e9ecef', ink: '#212529', acc: '#e63946', font: 'Arial, "Liberation Sans", sans-serif' },
  { name: 'Emas', bg: '#111111', ink: '#f5f1e6', acc: '#d4af37', font: THEME_SERIF },
  { name: 'Sekolah', bg: '#fffbea', ink: '#22313f', acc: '#1f7a8c', font: '"Comic Sans MS", "Comic Neue", sans-serif' },
];

// The first family of a theme's font list, without quotes.
function pptxFirstFamily(stack) {
  return String(stack || '').split(',')[0].replace(/["']/g, '').trim();
}

// Outlines in the unit square; `pts` are polygons, `d` draws curves at the element's size.
const shpRound = (v) => Math.round(v * 10) / 10;
function shpPoly(pts) {
  return (w, h) => 'M' + pts.map(([x, y]) => shpRound(x * w) + ',' + shpRound(y * h)).join(' L') + ' Z';
}
const STAR_PTS = Array.from({ length: 10 }, (_, i) => {
  const a = (-90 + i * 36) * Math.PI / 180;
  const r = i % 2 ? 0.19 : 0.5;
  const r3 = (v) => Math.round(v * 1000) / 1000;
  return [r3(0.5 + r * Math.cos(a)), r3(0.52 + r * Math.sin(a))];
});

const SHP = {
  rect: { name: 'Persegi', preset: 'rect', pts: [[0, 0], [1, 0], [1, 1], [0, 1]] },
  round: { name: 'Persegi tumpul', preset: 'roundRect', d: (w, h) => {
    const r = shpRound(0.18 * Math.min(w, h)), W = shpRound(w), H = shpRound(h);
    return `M${r},0 L${shpRound(w - r)},0 Q${W},0 ${W},${r} L${W},${shpRound(h - r)} Q${W},${H} ${shpRound(w - r)},${H} ` +
      `L${r},${H} Q0,${H} 0,${shpRound(h - r)} L0,${r} Q0,0 ${r},0 Z`;
  } },
  ellipse: { name: 'Elips', preset: 'ellipse', d: (w, h) => {
    const rx = shpRound(w / 2), ry = shpRound(h / 2);
    return `M0,${ry} A${rx},${ry} 0 1 0 ${shpRound(w)},${ry} A${rx},${ry} 0 1 0 0,${ry} Z`;
  } },
  tri: { name: 'Segitiga', preset: 'triangle', pts: [[.5, 0], [1, 1], [0, 1]] },
  rtri: { name: 'Segitiga siku-siku', preset: 'rtTriangle', pts: [[0, 0], [1, 1], [0, 1]] },
  diamond: { name: 'Belah ketupat', preset: 'diamond', pts: [[.5, 0], [1, .5], [.5, 1], [0, .5]] },
  para: { name: 'Jajaran genjang', preset: 'parallelogram', pts: [[.25, 0], [1, 0], [.75, 1], [0, 1]] },
  trap: { name: 'Trapesium', preset: 'trapezoid', pts: [[.25, 0], [.75, 0], [1, 1], [0, 1]] },
  pent: { name: 'Segi lima', preset: 'pentagon', pts: [[.5, 0], [1, .38], [.81, 1], [.19, 1], [0, .38]] },
  hex: { name: 'Segi enam', preset: 'hexagon', pts: [[.25, 0], [.75, 0], [1, .5], [.75, 1], [.25, 1], [0, .5]] },
  oct: { name: 'Segi delapan', preset: 'octagon',
    pts: [[.29, 0], [.71, 0], [1, .29], [1, .71], [.71, 1], [.29, 1], [0, .71], [0, .29]] },
  arrR: { name: 'Panah kanan', preset: 'rightArrow', pts: [[0, .25], [.6, .25], [.6, 0], [1, .5], [.6, 1], [.6, .75], [0, .75]] },
  arrL: { name: 'Panah kiri', preset: 'leftArrow', pts: [[1, .25], [.4, .25], [.4, 0], [0, .5], [.4, 1], [.4, .75], [1, .75]] },
  arrU: { name: 'Panah atas', preset: 'upArrow', pts: [[.25, 1], [.25, .4], [0, .4], [.5, 0], [1, .4], [.75, .4], [.75, 1]] },
  arrD: { name: 'Panah bawah', preset: 'downArrow', pts: [[.25, 0], [.25, .6], [0, .6], [.5, 1], [1, .6], [.75, .6], [.75, 0]] },
  arrLR: { name: 'Panah dua arah', preset: 'leftRightArrow',
    pts: [[0, .5], [.2, 0], [.2, .25], [.8, .25], [.8, 0], [1, .5], [.8, 1], [.8, .75], [.2, .75], [.2, 1]] },
  chev: { name: 'Chevron', preset: 'chevron', pts: [[0, 0], [.75, 0], [1, .5], [.75, 1], [0, 1], [.25, .5]] },
  home: { name: 'Segi lima panah', preset: 'homePlate', pts: [[0, 0], [.8, 0], [1, .5], [.8, 1], [0, 1]] },
  star: { name: 'Bintang', preset: 'star5', pts: STAR_PTS },
  plus: { name: 'Tanda tambah', preset: 'plus',
    pts: [[.3, 0], [.7, 0], [.7, .3], [1, .3], [1, .7], [.7, .7], [.7, 1], [.3, 1], [.3, .7], [0, .7], [0, .3], [.3, .3]] },
  heart: { name: 'Hati', preset: 'heart', d: (w, h) => {
    const p = (x, y) => shpRound(x * w) + ',' + shpRound(y * h);
    return `M${p(.5, .25)} C${p(.5, 0)} ${p(0, 0)} ${p(0, .3)} C${p(0, .6)} ${p(.5, .8)} ${p(.5, 1)} ` +
      `C${p(.5, .8)} ${p(1, .6)} ${p(1, .3)} C${p(1, 0)} ${p(.5, 0)} ${p(.5, .25)} Z`;
  } },
  callout: { name: 'Balon kata', preset: 'wedgeRectCallout',
    pts: [[0, 0], [1, 0], [1, .75], [.42, .75], [.2, 1], [.25, .75], [0, .75]] },
};
for (const k in SHP) if (SHP[k].pts) SHP[k].d = shpPoly(SHP[k].pts);

// The SVG path of a shape outline at w × h; unknown keys draw as a rectangle.
function shpPath(key, w, h) {
  return (SHP[key] || SHP.rect).d(w, h);
}

const ANIMS = { appear: 'Muncul', fade: 'Pudar', flyB: 'Terbang dari bawah', flyL: 'Terbang dari kiri',
  zoom: 'Perbesar', wipe: 'Sapuan' };

const TRANS = { '': 'Tanpa transisi', fade: 'Pudar', push: 'Dorong', wipe: 'Sapuan', zoom: 'Perbesar', cover: 'Tutup' };

// A new text box: fields in the order of the stored record.
function mkT(x, y, w, h, html, fs, b, al, ph) {
  return { id: uid(), t: 'text', x, y, w, h, html: html || '', fs: fs || 24, b: b ? 1 : 0, al: al || 'left',
    ph: ph || 'Ketik teks' };
}
const SLIDE_LIST_HTML = '<ul><li><br></li></ul>';
const mkLayoutBar = (x, y, w, h, fs) => ({ id: uid(), t: 'shape', shape: 'rect', x, y, w, h, html: '', fs, b: 0,
  al: 'center', fill: null });

// Where the picture goes on a slide of the "Gambar dan keterangan" layout.
const PIC_PLACE = { x: 500, y: 60, w: 400, h: 420 };

// Each layout makes the elements of a new slide.
const LAYOUTS = {
  title: { name: 'Judul', make: () => [mkT(80, 160, 800, 130, '', 58, 1, 'center', 'Judul presentasi'),
    mkT(80, 300, 800, 70, '', 26, 0, 'center', 'Subjudul')] },
  content: { name: 'Judul dan isi', make: () => [mkT(60, 36, 840, 84, '', 40, 1, 'left', 'Judul slide'),
    mkT(60, 132, 840, 370, SLIDE_LIST_HTML, 26, 0, 'left', 'Ketik isi di sini')] },
  two: { name: 'Dua kolom', make: () => [mkT(60, 36, 840, 84, '', 40, 1, 'left', 'Judul slide'),
    mkT(60, 132, 410, 370, '', 24, 0, 'left', 'Kolom kiri'), mkT(490, 132, 410, 370, '', 24, 0, 'left', 'Kolom kanan')] },
  section: { name: 'Bagian', make: () => [mkLayoutBar(0, 0, 330, 540, 24),
    mkT(380, 190, 520, 120, '', 48, 1, 'left', 'Judul bagian'), mkT(380, 310, 520, 60, '', 22, 0, 'left', 'Keterangan singkat')] },
  titleOnly: { name: 'Judul saja', make: () => [mkT(60, 36, 840, 84, '', 40, 1, 'left', 'Judul slide')] },
  compare: { name: 'Perbandingan', make: () => [mkT(60, 30, 840, 80, '', 38, 1, 'left', 'Judul slide'),
    mkT(60, 120, 410, 56, '', 26, 1, 'left', 'Judul kiri'), mkT(60, 180, 410, 320, SLIDE_LIST_HTML, 22, 0, 'left', 'Isi kiri'),
    mkT(490, 120, 410, 56, '', 26, 1, 'left', 'Judul kanan'), mkT(490, 180, 410, 320, SLIDE_LIST_HTML, 22, 0, 'left', 'Isi kanan')] },
  picCap: { name: 'Gambar dan keterangan', make: () => [mkLayoutBar(PIC_PLACE.x, PIC_PLACE.y, PIC_PLACE.w, PIC_PLACE.h, 18),
    mkT(60, 90, 400, 90, '', 34, 1, 'left', 'Judul'), mkT(60, 190, 400, 290, '', 20, 0, 'left', 'Keterangan gambar')] },
  quote: { name: 'Kutipan', make: () => [mkT(120, 140, 720, 200, '', 40, 0, 'center', '“Tulis kutipan di sini”'),
    mkT(120, 350, 720, 60, '', 22, 0, 'center', '— Nama tokoh')] },
  end: { name: 'Penutup', make: () => [mkT(80, 180, 800, 120, '', 64, 1, 'center', 'Terima kasih'),
    mkT(80, 310, 800, 60, '', 24, 0, 'center', 'Kontak / pertanyaan')] },
  blank: { name: 'Kosong', make: () => [] },
};

// A new slide of a layout (the title layout for an unknown key).
function newSlideOf(key) {
  return { bg: null, els: (LAYOUTS[key] || LAYOUTS.title).make(), notes: '' };
}

// The deck's theme; the first one while no deck is loaded or the index is out of range.
function T() {
  return (S && S.deck && THEMES[S.deck.theme]) || THEMES[0];
}
function curSlide() {
  const d = S && S.deck;
  return d ? d.slides[d.cur] || d.slides[0] : null;
}
function getEl(id) {
  const s = curSlide();
  return (s && id != null && s.els.find((e) => e.id === id)) || null;
}

// Luma test for text on a fill: only full six-digit colours can count as light.
function isLight(c) {
  const m = /^#([0-9a-f]{6})/i.exec(c || '');
  if (!m) return false;
  const n = parseInt(m[1], 16);
  return (299 * (n >> 16) + 587 * ((n >> 8) & 255) + 114 * (n & 255)) / 1000 > 165;
}

// A colour with alpha; shorter forms give grey.
function hexA(c, a) {
  const m = /^#([0-9a-f]{6})/i.exec(c || '');
  const n = m ? parseInt(m[1], 16) : 0x808080;
  return `rgba(${n >> 16},${(n >> 8) & 255},${n & 255},${a})`;
}
