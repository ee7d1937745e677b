// Opening a PowerPoint file: the package is read and converted in the reader worker (by
// slides/pptx-read.js), and its answer is taken as plain data and checked here: the pictures only
// the page can draw are drawn, and the deck passes the deck load rules a slice at a time, so a
// large deck keeps the window answering keys and clicks.

// Drawing jobs one deck may ask for: one per picture and one per crop of a slide's objects.
const PPTX_JOBS_MAX = 10000;
const PPTX_LATER = /^dovira-later:(\d{1,7})$/;

// A crop other than the one cover sizing draws: drawn into a picture of its own, which then fills
// the box.
function pptxCropped(pic, c, type) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onerror = () => resolve(null);
    img.onload = () => {
      const nw = img.naturalWidth, nh = img.naturalHeight;
      const sx = c.l * nw, sy = c.t * nh, sw = nw * (1 - c.l - c.r), sh = nh * (1 - c.t - c.b);
      const k = Math.min(1, 1600 / Math.max(sw, sh, 1));
      const cw = Math.max(1, Math.round(sw * k)), ch = Math.max(1, Math.round(sh * k));
      try {
        const cv = document.createElement('canvas');
        cv.width = cw;
        cv.height = ch;
        // Only the part of the source inside the picture is drawn; negative crops leave it clear.
        const x0 = Math.max(0, sx), y0 = Math.max(0, sy), x1 = Math.min(nw, sx + sw), y1 = Math.min(nh, sy + sh);
        if (x1 > x0 && y1 > y0) {
          cv.getContext('2d').drawImage(img, x0, y0, x1 - x0, y1 - y0, (x0 - sx) * k, (y0 - sy) * k, (x1 - x0) * k, (y1 - y0) * k);
        }
        const jpeg = /jpe?g/.test(type) && c.l >= 0 && c.t >= 0 && c.r >= 0 && c.b >= 0;
        resolve(picIntern(jpeg ? cv.toDataURL('image/jpeg', 0.86) : cv.toDataURL('image/png')));
      } catch (e) {
        resolve(null);
      }
    };
    img.src = picURL(pic.src) || pic.src;
  });
}

const pptxFin = (v) => typeof v === 'number' && Number.isFinite(v);

// A crop as the reader gives it: four shares, each cut below the whole picture.
function pptxCropOk(c) {
  if (!c || typeof c !== 'object') return null;
  const out = {};
  for (const k of ['l', 't', 'r', 'b']) {
    if (!pptxFin(c[k]) || c[k] <= -10 || c[k] >= 1) return null;
    out[k] = c[k];
  }
  return out.l + out.r < 0.999 && out.t + out.b < 0.999 ? out : null;
}

// One drawing job of the reader, checked by kind, type and sizes: {src, w, h} and, for a crop that
// cover sizing draws, fit "cover"; null when it cannot be drawn. `drawn`: the earlier jobs'
// results (a crop names the picture job it cuts).
async function pptxDrawLater(job, i, drawn) {
  if (!job || typeof job !== 'object') return null;
  const type = typeof job.type === 'string' && Object.values(PPTX_PIC_TYPES).includes(job.type) ? job.type : null;
  if (!type) return null;
  if (job.kind === 'url') {
    // A picture kept as it is: its data URL as bytes.
    if (!(job.bytes instanceof Uint8Array) || job.bytes.length > PPTX_LIM.part * 2) return null;
    const src = picIntern(new TextDecoder().decode(job.bytes));
    if (!src || !src.startsWith('data:' + type + ';base64,') || !pptxFin(job.w) || !pptxFin(job.h)) return null;
    if (job.raw instanceof Uint8Array && job.raw.length <= PPTX_LIM.part) picPrime(src, job.raw, type);
    return { src, w: job.w, h: job.h };
  }
  if (job.kind === 'pic') {
    if (!(job.bytes instanceof Uint8Array) || !job.bytes.length || job.bytes.length > PPTX_LIM.part) return null;
    const img = await readImage(new Blob([job.bytes], { type }));
    const src = picIntern(img.src);
    return src ? { src, w: img.w, h: img.h } : null;
  }
  if (job.kind === 'crop') {
    const crop = pptxCropOk(job.crop);
    const box = job.box && typeof job.box === 'object' ? { w: job.box.w, h: job.box.h } : null;
    if (!crop || !box || !pptxFin(box.w) || !pptxFin(box.h)) return null;
    let pic = null;
    const m = typeof job.pic === 'string' ? PPTX_LATER.exec(job.pic) : null;
    if (m) {
      const k = Number(m[1]);
      pic = k < i ? await drawn[k] : null;
    } else {
      const src = picIntern(job.pic);
      if (src && pptxFin(job.w) && pptxFin(job.h)) pic = { src, w: job.w, h: job.h };
    }
    if (!pic) return null;
    if (pic.w > 0 && pic.h > 0 && pptxIsCover(crop, pic, box)) return { src: pic.src, w: pic.w, h: pic.h, fit: 'cover' };
    return { src: (await pptxCropped(pic, crop, type)) || pic.src, w: pic.w, h: pic.h };
  }
  return null;
}

const pptxCount = (v) => (Number.isSafeInteger(v) && v > 0 ? v : 0);

// Reads a .pptx in the reader worker: {deck, empty, skipped, tablesCut, slidesCut, elsCut, textCut,
// notesCut}, the deck's pictures drawn and in place. `src`: the file (a Blob, which the worker reads
// itself) or its bytes. Only known fields of the worker's answer are taken; the deck itself passes
// the deck load rules afterwards (pptxClean). Throws what the worker threw.
async function readPptx(src, name) {
  let got;
  if (src instanceof Blob) {
    got = await readerRun('pptx', { file: src, name: String(name || '') });
  } else {
    const u8 = src instanceof Uint8Array ? src : new Uint8Array(src);
    got = await readerRun('pptx', { bytes: u8, name: String(name || '') }, [u8.buffer]);
  }
  const deck = got && typeof got === 'object' ? got.deck : null;
  if (!deck || typeof deck !== 'object' || !Array.isArray(deck.slides)) throw new Error('reader answer');
  const later = Array.isArray(got.later) ? got.later.slice(0, PPTX_JOBS_MAX) : [];
  const drawn = [];
  let since = performance.now();
  for (let i = 0; i < later.length; i++) {
    drawn.push(pptxDrawLater(later[i], i, drawn).catch(() => null));
    if (performance.now() - since > 30) {
      await new Promise((ok) => setTimeout(ok, 0));
      since = performance.now();
    }
  }
  const done = await Promise.all(drawn);
  let skipped = pptxCount(got.skipped);
  const slides = [];
  for (const s of deck.slides.slice(0, DECK_MAX_SLIDES)) {
    if (!s || typeof s !== 'object') continue;
    const els = [];
    for (const e of Array.isArray(s.els) ? s.els.slice(0, PPTX_MAX_ELS + 1) : []) {
      if (!e || typeof e !== 'object') continue;
      const m = typeof e.src === 'string' ? PPTX_LATER.exec(e.src) : null;
      if (m) {
        const r = done[Number(m[1])];
        if (!r) {
          // A picture of the slide itself that cannot be shown is counted.
          if (e.own === 1) skipped++;
          continue;
        }
        e.src = r.src;
        if (r.fit) e.fit = r.fit;
      }
      els.push(e);
    }
    slides.push({ bg: s.bg, notes: s.notes, tr: s.tr, hid: s.hid, els });
  }
  return { deck: { title: deck.title, theme: deck.theme, cur: 0, slides }, empty: got.empty === true, skipped,
    tablesCut: pptxCount(got.tablesCut), slidesCut: pptxCount(got.slidesCut), elsCut: pptxCount(got.elsCut),
    textCut: pptxCount(got.textCut), notesCut: pptxCount(got.notesCut) };
}

// The deck through the deck load rules, an object at a time, giving the page a turn every few
// milliseconds; stops when the open is cancelled.
async function pptxClean(deck, prog) {
  const d = sanitizeApp('deck', { title: deck.title, theme: deck.theme, cur: 0, slides: [] });
  const ids = new Set();
  const slides = [];
  let since = performance.now();
  for (const x of deck.slides) {
    if (slides.length >= DECK_MAX_SLIDES) break;
    const s = deckSanSlide({ bg: x.bg, notes: x.notes, tr: x.tr, hid: x.hid, els: [] }, ids);
    for (const o of x.els) {
      const e = deckSanEl(o, ids);
      if (e) s.els.push(e);
      if (performance.now() - since > 30) {
        await new Promise((ok) => setTimeout(ok, 0));
        if (prog && prog.cancelled()) throw readerCancelled();
        since = performance.now();
      }
    }
    slides.push(s);
  }
  if (slides.length) d.slides = slides;
  d.cur = 0;
  return d;
}

// What opening told the user: the slides, and what the deck limits or the reader left out.
function pptxOpenedText(n, r) {
  if (r.empty) return 'Presentasi ini tidak berisi slide; dibuka dengan satu slide kosong';
  let t = n + ' slide dibuka';
  if (r.slidesCut) t += ' (dibatasi ' + n + ' dari ' + r.slidesCut + ' slide)';
  if (r.tablesCut) t += ' · ' + r.tablesCut + ' tabel dibatasi ' + DECK_MAX_ROWS + ' baris × ' + DECK_MAX_COLS + ' kolom';
  if (r.elsCut) t += ' · ' + r.elsCut + ' objek tidak dibuka (dibatasi ' + PPTX_MAX_ELS + ' objek per slide)';
  if (r.textCut) t += ' · ' + r.textCut + ' teks dibatasi ' + PPTX_MAX_TEXT + ' karakter';
  if (r.notesCut) t += ' · ' + r.notesCut + ' catatan dibatasi ' + PPTX_MAX_NOTES + ' karakter';
  if (r.skipped) t += ' · ' + r.skipped + ' objek (grafik/SmartArt/gambar EMF) tidak bisa ditampilkan';
  return t;
}

async function openPptx(file) {
  const prog = typeof READER_PROG === 'undefined' ? null : READER_PROG;
  const name = String(file.name || '');
  const r = await readPptx(file instanceof Blob ? file : new Uint8Array(await file.arrayBuffer()), name);
  guardOpen(prog);
  const clean = await pptxClean(r.deck, prog);
  // The deck is shown in a task of its own, not after the last slice of the load rules, and its
  // saved copy is made in the task before.
  await new Promise((ok) => setTimeout(ok, 0));
  deckCopyAhead(clean);
  await new Promise((ok) => setTimeout(ok, 0));
  // Nothing of the open work is replaced once the open was cancelled while the deck was read.
  try {
    guardOpen(prog);
  } catch (e) {
    deckCopyAheadDone();
    throw e;
  }
  startItem('deck', clean);
  setApp('deck');
  persistSoon();
  toast(pptxOpenedText(clean.slides.length, r), 4500);
  // The copy made ahead serves the opener's marking as saved in this task only.
  setTimeout(deckCopyAheadDone, 0);
}
