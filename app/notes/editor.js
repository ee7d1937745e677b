// The note editor: rich text with check lists, links and pasted pictures. The same binding serves
// the main editor and the sticky-note page's editor.

const NCHK_ZONE = 26;

function nSelIn(area) {
  const s = getSelection();
  if (!s.rangeCount) return null;
  const n = s.getRangeAt(0).startContainer;
  return area.contains(n) ? (n.nodeType === 1 ? n : n.parentElement) : null;
}

// After a new paragraph: an empty checked item in a check list starts unchecked, and "on" belongs to
// check-list items only.
function nChkClean(area) {
  for (const li of area.querySelectorAll('li.on')) {
    const list = li.parentElement;
    const chk = list && list.tagName === 'UL' && list.classList.contains('chk');
    if (!chk || !li.textContent.trim()) li.classList.remove('on');
    if (!li.getAttribute('class')) li.removeAttribute('class');
  }
}

function nChkItemAt(area, e) {
  const li = e.target && e.target.closest ? e.target.closest('li') : null;
  if (!li || !area.contains(li)) return null;
  const ul = li.parentElement;
  if (!ul || ul.tagName !== 'UL' || !ul.classList.contains('chk')) return null;
  const r = li.getBoundingClientRect();
  return e.clientX - r.left < NCHK_ZONE ? li : null;
}

function nOpenLink(href) {
  const url = String(href || '');
  if (!/^(https?:|mailto:)/i.test(url)) return;
  if (SHELL) {
    Promise.resolve().then(() => (SHELL.opener && typeof SHELL.opener.openUrl === 'function'
      ? SHELL.opener.openUrl(url) : inv('open_url', { url }))).catch(() => toast('Tautan tidak bisa dibuka'));
    return;
  }
  const w = window.open(url, '_blank', 'noopener,noreferrer');
  if (w) w.opener = null;
}

function nInsertHTML(html) {
  document.execCommand('insertHTML', false, html);
}

// Pasted markup keeps what a note may hold, and of pictures only those carried inside it.
function nPasteHTML(html) {
  const t = document.createElement('template');
  t.innerHTML = noteClean(html);
  for (const img of t.content.querySelectorAll('img')) if (!/^data:/i.test(img.getAttribute('src') || '')) img.remove();
  return t.innerHTML;
}

async function nInsertImage(file, failText) {
  try {
    const r = await readImage(file, 1280);
    nInsertHTML(`<img src="${esc(r.src)}" alt="">`);
    return true;
  } catch (e) {
    toast(failText);
    return false;
  }
}

function nBindEditor(area, getNote, onChange, opts = {}) {
  const report = () => {
    const n = getNote();
    if (!n || (opts.main && n.del)) return;
    n.html = area.innerHTML;
    onChange(n);
  };
  area.addEventListener('focus', () => {
    if (area.isContentEditable && !area.innerHTML.trim()) {
      area.innerHTML = '<p><br></p>';
      const r = document.createRange();
      r.setStart(area.firstChild, 0);
      r.collapse(true);
      const s = getSelection();
      s.removeAllRanges();
      s.addRange(r);
    }
  });
  area.addEventListener('input', (e) => {
    if (opts.main) nPh();
    if (e.inputType === 'insertParagraph') nChkClean(area);
    report();
  });
  area.addEventListener('mousedown', (e) => {
    if (nChkItemAt(area, e)) e.preventDefault();
  });
  area.addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[href]');
    if (a && area.contains(a) && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      nOpenLink(a.getAttribute('href'));
      return;
    }
    const li = nChkItemAt(area, e);
    if (!li) return;
    e.preventDefault();
    const n = getNote();
    if (!n || (opts.main && n.del) || !area.isContentEditable) return;
    li.classList.toggle('on');
    if (!li.getAttribute('class')) li.removeAttribute('class');
    report();
  });
  area.addEventListener('paste', (e) => {
    const dt = e.clipboardData;
    if (!dt) return;
    const file = Array.from(dt.files || []).find((f) => /^image\//.test(f.type));
    if (file) {
      e.preventDefault();
      nInsertImage(file, 'Gambar tidak bisa ditempel').then(report);
      return;
    }
    const html = dt.getData('text/html');
    if (html) {
      e.preventDefault();
      nInsertHTML(nPasteHTML(html));
      report();
    }
  });
  area.addEventListener('keydown', (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl && !e.shiftKey && e.key.toLowerCase() === 'k') {
      e.preventDefault();
      nLink(area, report);
    } else if (ctrl && e.key === 'Enter') {
      const el = nSelIn(area);
      const li = el && el.closest('li');
      const ul = li && li.parentElement;
      if (li && ul && ul.tagName === 'UL' && ul.classList.contains('chk')) {
        e.preventDefault();
        li.classList.toggle('on');
        if (!li.getAttribute('class')) li.removeAttribute('class');
        report();
      }
    }
  });
}

// Check list: inside a list, a check list becomes bullets and any other list a check list; outside a
// list, a bullet list made at the caret becomes a check list.
function nChkToggle(area) {
  const el = nSelIn(area);
  const list = el && el.closest('ul, ol');
  if (list && area.contains(list)) {
    if (list.tagName === 'UL' && list.classList.contains('chk')) {
      list.removeAttribute('class');
      return;
    }
    let ul = list;
    if (list.tagName === 'OL') {
      ul = document.createElement('ul');
      while (list.firstChild) ul.appendChild(list.firstChild);
      list.replaceWith(ul);
    }
    ul.className = 'chk';
    return;
  }
  nMakeChk(area);
}

// The blocks under the selection (top-level children of the area) become the items of one new
// check list. The text nodes are moved, not copied, so the caret stays where it was in the text.
function nMakeChk(area) {
  const s = getSelection();
  const r = s.rangeCount ? s.getRangeAt(0) : null;
  const caret = r ? [r.startContainer, r.startOffset, r.endContainer, r.endOffset] : null;
  // Loose inline content at the top level is first gathered into paragraphs.
  let run = null;
  for (const c of Array.from(area.childNodes)) {
    const inline = c.nodeType === 3 || (c.nodeType === 1 && !/^(P|DIV|H[1-6]|UL|OL|BLOCKQUOTE|PRE|HR)$/.test(c.tagName));
    if (!inline) { run = null; continue; }
    if (!run) { run = document.createElement('p'); area.insertBefore(run, c); }
    run.appendChild(c);
  }
  const top = (node) => { let n = node; while (n && n.parentNode !== area) n = n.parentNode; return n; };
  let first = r ? top(r.startContainer) : null;
  let last = r ? top(r.endContainer) : null;
  if (!first) { first = last = document.createElement('p'); first.appendChild(document.createElement('br')); area.appendChild(first); }
  if (!last) last = first;
  const blocks = [];
  for (let n = first; n; n = n.nextSibling) {
    if (n.nodeType === 1) blocks.push(n);
    if (n === last) break;
  }
  const ul = document.createElement('ul');
  ul.className = 'chk';
  first.parentNode.insertBefore(ul, first);
  for (const b of blocks) {
    if (b.tagName === 'UL' || b.tagName === 'OL') {
      while (b.firstChild) ul.appendChild(b.firstChild);
    } else if (b.tagName === 'HR') {
      continue;
    } else {
      const li = document.createElement('li');
      while (b.firstChild) li.appendChild(b.firstChild);
      if (!li.firstChild) li.appendChild(document.createElement('br'));
      ul.appendChild(li);
    }
    b.remove();
  }
  if (caret && area.contains(caret[0]) && area.contains(caret[2])) {
    try {
      const nr = document.createRange();
      nr.setStart(caret[0], caret[1]);
      nr.setEnd(caret[2], caret[3]);
      s.removeAllRanges();
      s.addRange(nr);
    } catch (e) { /* the caret's node went with an empty block */ }
  }
}

function nHeading(area) {
  const el = nSelIn(area);
  const h = el && el.closest('h2, h3');
  document.execCommand('formatBlock', false, h && area.contains(h) ? 'p' : 'h3');
}

// Link dialog: the selection becomes the link, or the address is inserted as one.
async function nLink(area, report) {
  const s = getSelection();
  const saved = s.rangeCount && area.contains(s.getRangeAt(0).startContainer) ? s.getRangeAt(0).cloneRange() : null;
  const r = await dialog({
    title: 'Tautan',
    body: '<label class="fld"><span>Alamat (https://…)</span><input id="nLinkIn" type="text" value="https://" autocomplete="off" spellcheck="false"></label>',
    ok: 'Sisipkan',
  });
  area.focus({ preventScroll: true });
  if (saved) { s.removeAllRanges(); s.addRange(saved); }
  if (!r) return;
  let url = r.dlg.querySelector('#nLinkIn').value.trim();
  if (!url || url === 'https://') return;
  if (!/^(https?:|mailto:)/i.test(url)) url = (url.includes('@') && !url.includes('/') ? 'mailto:' : 'https://') + url;
  if (saved && !saved.collapsed) document.execCommand('createLink', false, url);
  else nInsertHTML(`<a href="${esc(url)}">${esc(url)}</a>&nbsp;`);
  report();
}

// The toolbar of the main editor; nothing acts on a note in the trash.
function nTool(k, btn) {
  const n = nCur();
  if (!n || n.del) return;
  const area = $('#ned');
  const report = () => { n.html = area.innerHTML; nPh(); nTouch(n); };
  const cmd = { b: 'bold', i: 'italic', u: 'underline', s: 'strikeThrough', ul: 'insertUnorderedList', ol: 'insertOrderedList' };
  if (cmd[k] || k === 'h' || k === 'chk' || k === 'link') {
    if (!area.contains(getSelection().anchorNode)) {
      area.focus();
      if (!area.contains(getSelection().anchorNode)) {
        const r = document.createRange();
        r.selectNodeContents(area);
        r.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(r);
      }
    }
  }
  if (cmd[k]) { document.execCommand(cmd[k]); report(); return; }
  if (k === 'h') { nHeading(area); report(); return; }
  if (k === 'chk') { nChkToggle(area); report(); return; }
  if (k === 'link') { nLink(area, report); return; }
  if (k === 'img') { nPickImage(); return; }
  if (k === 'color') { nColorMenu(btn); return; }
  if (k === 'pin') {
    n.pin = !n.pin;
    nTouch(n);
    nRenderEd();
    nFocusEd();
    return;
  }
  if (k === 'label') { nLabelDlg(); return; }
  if (k === 'rem') { nRemDlg(); return; }
  if (k === 'stk') { nSticky(); return; }
  if (k === 'more') nMore(btn);
}

let nImgRange = null;
function nPickImage() {
  const area = $('#ned');
  const s = getSelection();
  nImgRange = s.rangeCount && area.contains(s.getRangeAt(0).startContainer) ? s.getRangeAt(0).cloneRange() : null;
  const inp = $('#nImgIn');
  inp.value = '';
  inp.click();
}

async function nImgPicked() {
  const inp = $('#nImgIn');
  const f = inp.files && inp.files[0];
  const n = nCur();
  if (!f || !n || n.del) return;
  const area = $('#ned');
  area.focus();
  const s = getSelection();
  s.removeAllRanges();
  if (nImgRange) s.addRange(nImgRange);
  else {
    const r = document.createRange();
    r.selectNodeContents(area);
    r.collapse(false);
    s.addRange(r);
  }
  if (await nInsertImage(f, 'Gambar tidak bisa dibuka')) {
    n.html = area.innerHTML;
    nPh();
    nTouch(n);
  }
}

function nColorMenu(btn) {
  const n = nCur();
  if (!n) return;
  menu(btn, NCOL.map((c, i) => ({
    label: NCOLN[i],
    on: n.color === c,
    fn: () => {
      n.color = c;
      nTouch(n);
      nRenderEd();
      nFocusEd();
    },
  })), { ck: true, left: true, cls: 'ncolm' });
}
