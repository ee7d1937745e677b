// Find and replace over the page's text nodes; a match may span nodes when searching, while
// "replace all" changes each text node on its own.

function docFindBar() { return document.getElementById('findbar'); }

// The "Aa" case switch: a check box or a pressed button.
function docFindCase() {
  const c = document.getElementById('fcase');
  if (!c) return false;
  return c.type === 'checkbox' ? c.checked : c.classList.contains('on');
}

function toggleFind(on) {
  docReady();
  const bar = docFindBar();
  if (!bar) return;
  bar.hidden = !on;
  if (!on) return;
  const sel = getSelection();
  const t = sel.rangeCount && docInPage(sel.anchorNode) ? sel.toString() : '';
  const q = document.getElementById('fq');
  if (t && t.length < 80) q.value = t;
  q.focus();
  q.select();
}

// The page's text nodes with their start offsets in the joined text.
function docTextIndex() {
  const nodes = [], starts = [];
  let len = 0;
  const w = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) { nodes.push(n); starts.push(len); len += n.data.length; }
  return { nodes, starts, text: nodes.map((n) => n.data).join('') };
}

// Index position -> [node, offset]; ends map to the end of the node they close.
function docTextPos(ix, pos, isEnd) {
  let lo = 0, hi = ix.nodes.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (isEnd ? ix.starts[mid] < pos : ix.starts[mid] <= pos) lo = mid; else hi = mid - 1;
  }
  return [ix.nodes[lo], pos - ix.starts[lo]];
}

function docScrollTo(range) {
  const wrap = document.getElementById('docwrap');
  if (!wrap) return;
  const r = docViewRect(range);
  const w = wrap.getBoundingClientRect();
  wrap.scrollTop += (r.top + r.height / 2) - (w.top + wrap.clientHeight / 2);
}

function docFindNext() {
  docReady();
  const q = document.getElementById('fq').value;
  if (!q) return false;
  const cs = docFindCase();
  const ix = docTextIndex();
  const hay = cs ? ix.text : ix.text.toLowerCase();
  const needle = cs ? q : q.toLowerCase();
  let from = 0;
  const sel = getSelection();
  if (sel.rangeCount && docInPage(sel.getRangeAt(0).endContainer)) {
    const r = sel.getRangeAt(0);
    const pre = document.createRange();
    pre.setStart(page, 0);
    pre.setEnd(r.endContainer, r.endOffset);
    from = pre.toString().length;
  }
  let at = hay.indexOf(needle, from);
  if (at < 0) at = hay.indexOf(needle);
  if (at < 0) { toast('Tidak ditemukan: ' + userText(q)); return false; }
  const [sn, so] = docTextPos(ix, at, false);
  const [en, eo] = docTextPos(ix, at + needle.length, true);
  const r = document.createRange();
  r.setStart(sn, so);
  r.setEnd(en, eo);
  sel.removeAllRanges();
  sel.addRange(r);
  savedRange = r.cloneRange();
  docScrollTo(r);
  return true;
}

function docReplaceOne() {
  docReady();
  const q = document.getElementById('fq').value;
  if (!q) return;
  const cs = docFindCase();
  // The editing command works on the focused element: give focus back to the page and the match.
  restore();
  const cur = getSelection().toString();
  if (cur && (cs ? cur === q : cur.toLowerCase() === q.toLowerCase())) {
    docStep(() => {
      try { document.execCommand('insertText', false, document.getElementById('fr').value); } catch { /* refused */ }
      docChanged();
    });
  }
  docFindNext();
}

function docReplaceAll() {
  docReady();
  const q = document.getElementById('fq').value;
  if (!q) return 0;
  const rep = document.getElementById('fr').value;
  const flags = docFindCase() ? 'g' : 'gi';
  const re = new RegExp(q.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), flags);
  let count = 0;
  const w = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
  const nodes = [];
  for (let n = w.nextNode(); n; n = w.nextNode()) nodes.push(n);
  docStep(() => {
    for (const n of nodes) {
      const next = n.data.replace(re, () => { count++; return rep; });
      if (next !== n.data) n.data = next;
    }
  });
  if (count) { docChanged(); toast(count + ' kali diganti'); } else toast('Tidak ditemukan');
  return count;
}

function docWireFind() {
  const bar = docFindBar();
  if (!bar || bar.dataset.wired) return;
  bar.dataset.wired = '1';
  const on = (id, f) => { const b = document.getElementById(id); if (b) b.addEventListener('click', f); };
  // Buttons keep the page's selection: the match stays selected for "Ganti".
  bar.addEventListener('mousedown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
  on('fNext', docFindNext);
  on('fRep', docReplaceOne);
  on('fAll', docReplaceAll);
  on('fClose', () => toggleFind(false));
  const cs = document.getElementById('fcase');
  if (cs && cs.type !== 'checkbox') {
    cs.setAttribute('aria-pressed', 'false');
    cs.addEventListener('click', () => cs.setAttribute('aria-pressed', String(cs.classList.toggle('on'))));
  }
  document.getElementById('fq').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); docFindNext(); }
    else if (e.key === 'Escape') { e.preventDefault(); toggleFind(false); }
  });
}
