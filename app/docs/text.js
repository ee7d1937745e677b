// Plain text and Markdown into document markup. Every piece of the source is escaped before it
// enters markup; only http and https addresses become links.

// Each line a paragraph; an empty line an empty paragraph that keeps its height.
function txt2html(text) {
  const lines = String(text == null ? '' : text).split(/\r?\n/);
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines.map((l) => (l === '' ? '<p><br></p>' : `<p>${esc(l)}</p>`)).join('');
}

// Inline Markdown on one escaped line: bold, italic, code, links. A link's text and address stop
// at the next bracket, so each bracket starts at most one short scan: a long line of "[" is read in
// linear time.
function mdInline(line) {
  return esc(line)
    .replace(/\*\*(.+?)\*\*/g, '<b>$1</b>')
    .replace(/(^|[^*])\*([^*]+)\*(?!\*)/g, '$1<i>$2</i>')
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\[([^\][]+)\]\((https?:\/\/[^)\s[\]]+)\)/g, '<a href="$2">$1</a>');
}

// A Markdown subset, line by line: code fences, headings 1-3, bullet and numbered lists, one-line
// quotes, rules and paragraphs.
function md2html(text) {
  const out = [];
  let list = null;
  let code = null;
  const closeList = () => { if (list) { out.push(`</${list}>`); list = null; } };
  const item = (kind, body) => {
    if (list !== kind) { closeList(); out.push(`<${kind}>`); list = kind; }
    out.push(`<li>${mdInline(body)}</li>`);
  };
  for (const line of String(text == null ? '' : text).split(/\r?\n/)) {
    if (line.startsWith('```')) {
      if (code) { out.push(`<pre>${esc(code.join('\n'))}</pre>`); code = null; }
      else { closeList(); code = []; }
      continue;
    }
    if (code) { code.push(line); continue; }
    let m;
    if ((m = /^\s*[-*+] (.*)$/.exec(line)) && !/^(---|\*\*\*)$/.test(line)) { item('ul', m[1]); continue; }
    if ((m = /^\s*\d+[.)] (.*)$/.exec(line))) { item('ol', m[1]); continue; }
    closeList();
    if (line.trim() === '') continue;
    if ((m = /^(#{1,3}) (.*)$/.exec(line))) out.push(`<h${m[1].length}>${mdInline(m[2])}</h${m[1].length}>`);
    else if ((m = /^> ?(.*)$/.exec(line))) out.push(`<blockquote>${mdInline(m[1])}</blockquote>`);
    else if (/^(---|\*\*\*)$/.test(line)) out.push('<hr>');
    else out.push(`<p>${mdInline(line)}</p>`);
  }
  closeList();
  if (code) out.push(`<pre>${esc(code.join('\n'))}</pre>`);
  return out.length ? out.join('') : '<p><br></p>';
}
