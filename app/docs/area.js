// The document area: menu bar, toolbar, find bar and the paged sheet. The frame may already carry this
// markup; whatever is missing is built here, once, the first time the editor is needed.

// Toolbar groups: [data-c or id, icon, title, extra].
const DOC_TB = [
  [['undo', 'undo', 'Urungkan (Ctrl+Z)'], ['redo', 'redo', 'Ulangi (Ctrl+Y)']],
  [['#dBlock'], ['#dFont'], ['#dSize']],
  [['bold', '', 'Tebal (Ctrl+B)', '<b>B</b>'], ['italic', '', 'Miring (Ctrl+I)', '<i>I</i>'],
    ['underline', '', 'Garis bawah (Ctrl+U)', '<u>U</u>'], ['strikeThrough', '', 'Coret', '<s>S</s>'],
    ['subscript', '', 'Subskrip', 'x<sub>2</sub>'], ['superscript', '', 'Superskrip', 'x<sup>2</sup>'],
    ['#fc'], ['#hc'], ['painter', 'brush', 'Kuas format: salin format teks ke teks lain'], ['removeFormat', 'clear', 'Hapus format']],
  [['justifyLeft', 'al', 'Rata kiri'], ['justifyCenter', 'ac', 'Tengah'], ['justifyRight', 'ar', 'Rata kanan'], ['justifyFull', 'aj', 'Rata kiri-kanan']],
  [['insertUnorderedList', 'ul', 'Daftar berpoin'], ['insertOrderedList', 'ol', 'Daftar bernomor'],
    ['outdent', 'outdent', 'Kurangi indentasi'], ['indent', 'indent', 'Tambah indentasi'], ['lsp', 'lsp', 'Spasi baris']],
  [['link', 'link', 'Tautan'], ['image', 'image', 'Gambar'], ['table', 'table', 'Tabel'],
    ['insertHorizontalRule', 'hr', 'Garis horizontal'], ['pb', 'pb', 'Pemisah halaman']],
  [['trow', 'rowAdd', 'Tambah baris di bawah'], ['tcol', 'colAdd', 'Tambah kolom di kanan'], ['drow', 'rowDel', 'Hapus baris'],
    ['dcol', 'colDel', 'Hapus kolom'], ['tmerge', 'merge', 'Gabung sel (pilih beberapa sel dengan Shift+klik)'], ['#ts'],
    ['tmenu', 'table', 'Alat tabel lainnya'], ['dtbl', 'trash', 'Hapus tabel']],
  [['find', 'search', 'Cari & ganti (Ctrl+F)'], ['print', 'print', 'Cetak / PDF'], ['#dZoom']],
];
const DOC_BLOCKS = [['p', 'Paragraf'], ['h1', 'Judul 1'], ['h2', 'Judul 2'], ['h3', 'Judul 3'], ['blockquote', 'Kutipan'], ['pre', 'Kode']];
const DOC_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72];
const DOC_ZOOMS = [0.5, 0.75, 1, 1.25, 1.5, 2];
const DOC_SWATCH = { fc: ['dFc', 'dFcIn', '#c62828', 'Warna teks', 'A'], hc: ['dHc', 'dHcIn', '#ffe14d', 'Stabilo', 'ab'], ts: ['dTs', 'dTsIn', '#fde9a9', 'Warna sel', ''] };

let page = null;        // the editable sheet #page
let docReadyDone = false;

const docEl = (tag, attrs, kids) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'text') e.textContent = v; else e.setAttribute(k, v);
  }
  for (const k of kids || []) if (k) e.append(k);
  return e;
};
const docOptions = (sel, list) => { for (const [v, t] of list) sel.append(docEl('option', { value: v, text: t })); return sel; };

function docToolbarControl([key, ic, title, inner]) {
  if (key === '#dBlock') return docOptions(docEl('select', { id: 'dBlock', title: 'Gaya paragraf' }), DOC_BLOCKS);
  if (key === '#dFont') return docEl('select', { id: 'dFont', title: 'Jenis huruf' });
  if (key === '#dSize') return docOptions(docEl('select', { id: 'dSize', title: 'Ukuran huruf' }), [['', 'Ukuran']].concat(DOC_SIZES.map((s) => [String(s), String(s)])));
  if (key === '#dZoom') {
    const z = docOptions(docEl('select', { id: 'dZoom', title: 'Perbesaran' }), DOC_ZOOMS.map((v) => [String(v), Math.round(v * 100) + ' %']));
    z.value = '1';
    return z;
  }
  if (key.startsWith('#')) {
    const c = key.slice(1);
    const [bid, iid, colour, t, label] = DOC_SWATCH[c];
    const b = docEl('button', { type: 'button', class: 'sw', 'data-c': c === 'ts' ? 'tshade' : c, id: bid, title: t });
    b.append(label || '', docEl('i', { style: `background:${colour}` }));
    const frag = document.createDocumentFragment();
    frag.append(b, docEl('input', { type: 'color', class: 'cp', id: iid, value: colour, title: t }));
    return frag;
  }
  const b = docEl('button', { type: 'button', 'data-c': key, title });
  if (ic) b.setAttribute('data-i', ic);
  if (inner) b.insertAdjacentHTML('beforeend', inner); // fixed markup of this file, never document content
  return b;
}

function docBuildArea() {
  let area = document.getElementById('app-doc');
  if (!area) {
    area = docEl('section', { id: 'app-doc', class: 'app on' });
    (document.querySelector('main') || document.body).append(area);
  }
  if (!document.getElementById('mb-doc')) area.append(docEl('div', { id: 'mb-doc', class: 'mbar', role: 'menubar' }));
  if (!document.getElementById('tb-doc')) {
    const tb = docEl('div', { id: 'tb-doc', class: 'tb' });
    DOC_TB.forEach((group, i) => {
      const g = docEl('div', { class: 'g' });
      if (i === 6) { g.id = 'tblTools'; g.hidden = true; }
      for (const c of group) g.append(docToolbarControl(c));
      tb.append(g);
    });
    area.append(tb);
  }
  if (!document.getElementById('findbar')) {
    const fb = docEl('div', { id: 'findbar', class: 'findbar' }, [
      docEl('input', { id: 'fq', type: 'search', placeholder: 'Cari…' }),
      docEl('input', { id: 'fr', type: 'text', placeholder: 'Ganti dengan…' }),
      docEl('button', { type: 'button', class: 'btn', id: 'fcase', title: 'Cocokkan huruf besar/kecil', text: 'Aa' }),
      docEl('button', { type: 'button', class: 'btn', id: 'fNext', text: 'Berikutnya' }),
      docEl('button', { type: 'button', class: 'btn', id: 'fRep', text: 'Ganti' }),
      docEl('button', { type: 'button', class: 'btn', id: 'fAll', text: 'Ganti semua' }),
      docEl('button', { type: 'button', class: 'btn', id: 'fClose', title: 'Tutup', text: '✕' }),
    ]);
    fb.hidden = true;
    area.append(fb);
  }
  if (!document.getElementById('page')) {
    let wrap = document.getElementById('docwrap');
    if (!wrap) area.append(wrap = docEl('div', { id: 'docwrap' }));
    wrap.prepend(docEl('div', { id: 'page', class: 'page', contenteditable: 'true', spellcheck: 'true' }));
  }
  // Icons for the controls built here (the frame draws those of its own markup at start-up).
  if (typeof icon === 'function') {
    for (const b of area.querySelectorAll('[data-i]')) if (!b.querySelector('svg')) b.prepend(icon(b.getAttribute('data-i')));
  }
  const size = document.getElementById('dSize');
  if (size && size.options.length <= 1) {
    if (!size.options.length) size.append(docEl('option', { value: '', text: 'Ukuran' }));
    for (const s of DOC_SIZES) size.append(docEl('option', { value: String(s), text: String(s) }));
  }
  const font = document.getElementById('dFont');
  if (font && font.options.length === 0) {
    font.append(docEl('option', { value: '', text: 'Huruf' }));
    for (const [name] of typeof FONTS !== 'undefined' ? FONTS : []) font.append(docEl('option', { value: name, text: name }));
  }
}

// Builds and wires the editor once; every entry point calls it first.
function docReady() {
  if (docReadyDone) return page;
  docReadyDone = true;
  docBuildArea();
  page = document.getElementById('page');
  docWire();
  return page;
}
