// Plain text and Markdown into document markup. Every piece of the source is escaped before it
// enters markup; only http and https addresses become links.

// The longest line kept as one paragraph. An engine lays out a paragraph whole, and one long run
// without a break (a line of a million "[") takes it seconds; a longer line becomes several
// paragraphs, cut at a blank near the end of each piece where there is one, and the opening message
// says how many lines were cut.
const TEXT_LINE_MAX = 32768;

// A line in pieces of at most TEXT_LINE_MAX characters; counts each cut line in info.long.
function textLinePieces(line, info) {
  if (line.length <= TEXT_LINE_MAX) return [line];
  if (info) info.long = (info.long || 0) + 1;
  const out = [];
  let from = 0;
  while (line.length - from > TEXT_LINE_MAX) {
    let at = from + TEXT_LINE_MAX;
    const blank = line.lastIndexOf(' ', at);
    if (blank > at - (TEXT_LINE_MAX >> 3)) at = blank + 1;
    // A surrogate pair stays whole.
    else if ((line.charCodeAt(at - 1) & 0xfc00) === 0xd800) at--;
    out.push(line.slice(from, at));
    from = at;
  }
  out.push(line.slice(from));
  return out;
}

// Each line a paragraph; an empty line an empty paragraph that keeps its height.
function txt2html(text, info) {
  const lines = String(text == null ? '' : text).split(/\r?\n/);
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines.map((l) => (l === '' ? '<p><br></p>' : textLinePieces(l, info).map((x) => `<p>${esc(x)}</p>`).join(''))).join('');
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
function md2html(text, info) {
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
    else for (const x of textLinePieces(line, info)) out.push(`<p>${mdInline(x)}</p>`);
  }
  closeList();
  if (code) out.push(`<pre>${esc(code.join('\n'))}</pre>`);
  return out.length ? out.join('') : '<p><br></p>';
}
