// Inserting: links, tables, pictures, page breaks, the table of contents, symbols and dates.

const docEmptyPara = () => { const p = document.createElement('p'); p.append(document.createElement('br')); return p; };

// Puts whole blocks at the caret: the caret's paragraph is split there (an empty one is replaced);
// inside lists and tables the blocks go after the list or table.
function docInsertBlocks(nodes) {
  docStep(() => docPutBlocks(nodes));
}

function docPutBlocks(nodes) {
  restore();
  const sel = getSelection();
  const r = sel.rangeCount ? sel.getRangeAt(0) : null;
  let last = nodes[nodes.length - 1];
  if (!r || !docInPage(r.startContainer) || r.startContainer === page && !page.firstChild) {
    page.append(...nodes);
  } else {
    r.deleteContents();
    let top = r.startContainer === page ? page.childNodes[r.startOffset] || null : r.startContainer;
    while (top && top.parentNode !== page) top = top.parentNode;
    if (!top) page.append(...nodes);
    else if (top.nodeType === 1 && /^(P|H[1-6]|BLOCKQUOTE|PRE|DIV)$/.test(top.tagName) && !top.matches('.pb,.toc')) {
      const tail = document.createRange();
      tail.setStart(r.startContainer, r.startOffset);
      tail.setEnd(top, top.childNodes.length);
      const after = top.cloneNode(false);
      after.removeAttribute('id');
      after.append(tail.extractContents());
      if (docBlank(after)) top.after(...nodes);
      else {
        // The rest of the split paragraph follows and takes the place of a trailing empty paragraph.
        const dropEmpty = nodes.length > 1 && last.tagName === 'P' && docBlank(last);
        top.after(...(dropEmpty ? nodes.slice(0, -1) : nodes), after);
        if (dropEmpty) last = after;
      }
      if (docBlank(top)) top.remove();
    } else {
      top.after(...nodes);
    }
  }
  if (last.tagName === 'P') {
    const cr = document.createRange();
    cr.setStart(last, 0);
    cr.collapse(true);
    sel.removeAllRanges();
    sel.addRange(cr);
    savedRange = cr.cloneRange();
  }
  docChanged();
}

function docPageBreakEl() {
  return docEl('div', { class: 'pb', contenteditable: 'false' });
}

// A rule is a block of its own, followed by a paragraph to type in (the browser's own command leaves
// the caret outside any paragraph).
function docInsertRule() {
  docInsertBlocks([document.createElement('hr'), docEmptyPara()]);
}

function docPageBreak() {
  docInsertBlocks([docPageBreakEl(), docEmptyPara()]);
}

// Addresses without a known scheme become https addresses.
function docLinkHref(v) {
  const s = String(v || '').trim();
  return /^(https?:|mailto:|tel:|#)/i.test(s) ? s : 'https://' + s;
}

async function docLinkDlg() {
  docReady();
  const keep = savedRange ? savedRange.cloneRange() : null;
  const collapsed = !keep || keep.collapsed;
  const body = `<label>Alamat (URL)</label><input type="url" data-k="url" placeholder="https://contoh.id">` +
    (collapsed ? '<label>Teks tautan</label><input type="text" data-k="text">' : '');
  const res = await dialog({ title: 'Sisipkan tautan', ok: 'Sisipkan', body });
  if (!res || res.r !== 'ok') return;
  const url = res.dlg.querySelector('[data-k=url]').value.trim();
  if (!url) return;
  const href = docLinkHref(url);
  savedRange = keep;
  docStep(() => docPutLink(href, url, collapsed, res.dlg));
}

function docPutLink(href, url, collapsed, dlg) {
  if (collapsed) {
    const text = (dlg.querySelector('[data-k=text]').value || '').trim() || url;
    restore();
    const sel = getSelection();
    const r = sel.rangeCount && docInPage(sel.getRangeAt(0).startContainer) ? sel.getRangeAt(0) : null;
    const a = docEl('a', { href, text });
    const nb = document.createTextNode('\u00a0');
    if (r) { r.insertNode(nb); r.insertNode(a); } else page.append(a, nb);
    const cr = document.createRange();
    cr.setStartAfter(nb);
    cr.collapse(true);
    sel.removeAllRanges();
    sel.addRange(cr);
    savedRange = cr.cloneRange();
    docChanged();
  } else {
    ex('createLink', href);
  }
}

// Table dialog values: empty or zero counts as 3, then clamped.
function docTableSize(v, max) {
  const n = parseInt(v, 10);
  return Math.min(max, Math.max(1, !n ? 3 : n));
}

// A new table takes the text width, as it does in the Word file; typing goes into its first cell.
function docTableEl(rows, cols, head) {
  const t = document.createElement('table');
  t.style.width = '100%';
  const body = document.createElement('tbody');
  for (let i = 0; i < rows; i++) {
    const tr = document.createElement('tr');
    for (let j = 0; j < cols; j++) {
      const c = document.createElement(head && i === 0 ? 'th' : 'td');
      c.append(document.createElement('br'));
      tr.append(c);
    }
    body.append(tr);
  }
  t.append(body);
  return t;
}

async function docTableDlg() {
  docReady();
  const keep = savedRange ? savedRange.cloneRange() : null;
  const body = `<div class="row"><div><label>Baris</label><input type="number" data-k="r" value="3" min="1" max="60"></div>
    <div><label>Kolom</label><input type="number" data-k="c" value="3" min="1" max="20"></div></div>
    <p><label class="ck"><input type="checkbox" data-k="h" checked> Baris pertama sebagai judul</label></p>`;
  const res = await dialog({ title: 'Sisipkan tabel', ok: 'Sisipkan', body });
  if (!res || res.r !== 'ok') return;
  const q = (k) => res.dlg.querySelector(`[data-k=${k}]`);
  savedRange = keep;
  const table = docTableEl(docTableSize(q('r').value, 60), docTableSize(q('c').value, 20), q('h').checked);
  docStep(() => {
    docPutBlocks([table, docEmptyPara()]);
    tblCaretTo(table.rows[0].cells[0]);
  });
}

async function docInsertImage() {
  docReady();
  const keep = savedRange ? savedRange.cloneRange() : null;
  const img = typeof pickImage === 'function' ? await pickImage() : null;
  if (!img || !imgDataURL(img.src)) return;
  savedRange = keep;
  docStep(() => docPutImage(img));
}

function docPutImage(img) {
  restore();
  const el = document.createElement('img');
  el.src = imgDataURL(img.src);
  el.alt = '';
  el.style.width = img.w > 600 ? '100%' : img.w + 'px';
  const sel = getSelection();
  const r = sel.rangeCount && docInPage(sel.getRangeAt(0).startContainer) ? sel.getRangeAt(0) : null;
  if (r) { r.deleteContents(); r.insertNode(el); r.setStartAfter(el); r.collapse(true); } else page.append(el);
  docChanged();
}

// --- table of contents ----------------------------------------------------------------------------

function docTocFill(toc) {
  toc.replaceChildren(docEl('p', { class: 'tt', text: 'Daftar Isi' }));
  for (const h of page.querySelectorAll('h1,h2,h3')) {
    if (h.closest('.toc') || !h.textContent.trim()) continue;
    if (!h.id) h.id = 'bab-' + uid();
    const p = docEl('p', { class: 't' + h.tagName[1] });
    p.append(docEl('a', { href: '#' + h.id, text: h.textContent.trim() }));
    toc.append(p);
  }
}

function insertToc() {
  docStep(docTocCmd);
}

function docTocCmd() {
  docReady();
  const heads = Array.from(page.querySelectorAll('h1,h2,h3')).filter((h) => !h.closest('.toc') && h.textContent.trim());
  if (!heads.length) {
    toast('Belum ada judul. Pakai gaya "Judul 1/2/3" untuk bab dan subbab dulu.', 4000);
    return;
  }
  const old = page.querySelector('.toc');
  if (old) {
    docTocFill(old);
    docChanged();
    toast('Daftar isi diperbarui');
    return;
  }
  const toc = docEl('div', { class: 'toc', contenteditable: 'false' });
  docTocFill(toc);
  docInsertBlocks([toc, docEmptyPara()]);
  toast('Daftar isi disisipkan. Pilih Sisipkan › Daftar isi lagi untuk memperbarui.', 3500);
}

// --- symbols and dates ----------------------------------------------------------------------------

const DOC_SYMBOLS = '© ® ™ ° ± × ÷ ≠ ≈ ≤ ≥ ∞ √ ∑ π Ω µ ½ ¼ ¾ ² ³ € £ ¥ ₹ ¢ § ¶ † • … – — « » “ ” ‘ ’ → ← ↑ ↓ ↔ ⇒ ✓ ✗ ☐ ☑ ★ ☆ ♥ ☺ ☎ ✉ ✂ ♪ ∆ ∠ ∴ α β γ δ θ λ σ φ'.split(' ');

function docInsertText(text) {
  docStep(() => {
    restore();
    try { document.execCommand('insertText', false, text); } catch { /* refused */ }
    docChanged();
  });
}

async function docSymbolDlg() {
  docReady();
  const keep = savedRange ? savedRange.cloneRange() : null;
  const body = `<div class="symgrid">${DOC_SYMBOLS.map((s) => `<button type="button" class="btn" data-r="${esc(s)}">${esc(s)}</button>`).join('')}</div>`;
  const res = await dialog({ title: 'Sisipkan simbol', ok: null, body });
  if (!res || !DOC_SYMBOLS.includes(res.r)) return;
  savedRange = keep;
  docInsertText(res.r);
}

function docDateTexts(now) {
  const d = (o) => now.toLocaleDateString('id-ID', o);
  return [
    d({ day: 'numeric', month: 'long', year: 'numeric' }),
    d({ weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }),
    d({ day: '2-digit', month: '2-digit', year: 'numeric' }),
    now.toLocaleTimeString('id-ID', { hour: '2-digit', minute: '2-digit' }),
  ];
}

function docDateMenu() {
  docReady();
  const keep = savedRange ? savedRange.cloneRange() : null;
  const anchor = document.querySelector('#mb-doc [data-m="3"]') || document.getElementById('mb-doc');
  menu(anchor, docDateTexts(new Date()).map((t) => ({ label: t, fn: () => { savedRange = keep; docInsertText(t); } })), { left: true });
}
