// The document area: the frame carries its markup (menu bar, toolbar, find bar, the sheet #page);
// the editor fills in the lists and wires it once, the first time it is needed.

const DOC_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72];
const DOC_ZOOMS = [0.5, 0.75, 1, 1.25, 1.5, 2];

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

// Fills the lists of the frame's document markup: font sizes and fonts.
function docFillArea() {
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

// Wires the editor once; every entry point calls it first.
function docReady() {
  if (docReadyDone) return page;
  docReadyDone = true;
  page = document.getElementById('page');
  if (!page) { docReadyDone = false; return null; }
  docFillArea();
  docWire();
  docMarkWire();
  return page;
}
