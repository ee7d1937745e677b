// Opening document files into the editor, chosen by extension.

function docBaseName(name) {
  const i = name.lastIndexOf('.');
  return (i > 0 ? name.slice(0, i) : name).slice(0, 200);
}

async function openDocFile(file) {
  docReady();
  const name = String(file.name || '');
  const low = name.toLowerCase();
  if (typeof startItem === 'function') startItem('doc');
  let html = '';
  let ps = null;
  if (low.endsWith('.docx')) {
    const buf = await file.arrayBuffer();
    try {
      const r = await readDocx(buf);
      html = cleanHTML(r.html);
      ps = r.ps || null;
    } catch (e) {
      console.warn('docx reader failed, using mammoth', e);
      const r = await mammoth.convertToHtml({ arrayBuffer: buf });
      html = cleanHTML(r.value);
    }
  } else if (low.endsWith('.doc')) {
    const r = await readDoc(await file.arrayBuffer());
    html = cleanHTML(r.html);
    ps = r.ps || null;
  } else if (low.endsWith('.html') || low.endsWith('.htm')) {
    html = cleanHTML(await file.text());
  } else if (low.endsWith('.md') || low.endsWith('.markdown')) {
    html = md2html(await file.text());
  } else {
    html = txt2html(await file.text());
  }
  if (typeof S !== 'undefined' && S) {
    if (!S.doc) S.doc = { title: '', html: '<p><br></p>' };
    S.doc.title = docBaseName(name);
    if (ps && typeof ps === 'object') S.doc.ps = docSanitizePs(ps); else delete S.doc.ps;
  }
  const clean = html && html.trim() ? html : '<p><br></p>';
  docLoadHTML(clean);
  applyDocPage();
  if (typeof setApp === 'function') setApp('doc');
  docChanged();
  toast('Dibuka: ' + name);
}

// Puts cleaned markup into the page without going through innerHTML on the live sheet: the parsed
// nodes are adopted. Callers pass markup that cleanHTML or this editor produced.
function docLoadHTML(html) {
  docReady();
  const doc = new DOMParser().parseFromString(html, 'text/html');
  page.replaceChildren(...Array.from(doc.body.childNodes).map((n) => document.adoptNode(n)));
  savedRange = null;
  DECOK = '';
}
