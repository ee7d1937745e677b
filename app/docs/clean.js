// The one cleaner of rich text that comes from outside (files, paste, stored state, slide texts).
// Allowlist based: content is parsed into an inert document and rebuilt element by element, so only
// known elements, attributes, link schemes and embedded pictures survive. Nothing is ever assigned to
// innerHTML here.

// Elements kept (with their content). Anything not listed is unwrapped: its children stay.
const CLEAN_KEEP = new Set(['p', 'div', 'span', 'br', 'b', 'strong', 'i', 'em', 'u', 's', 'strike', 'del',
  'ins', 'sub', 'sup', 'small', 'big', 'font', 'mark', 'code', 'kbd', 'samp', 'var', 'q', 'cite', 'abbr',
  'a', 'img', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'dl', 'dt', 'dd', 'blockquote', 'pre',
  'hr', 'table', 'thead', 'tbody', 'tfoot', 'tr', 'td', 'th', 'caption', 'colgroup', 'col', 'center']);

// Elements dropped together with everything inside them: active, embedding, form and foreign content.
const CLEAN_DROP = new Set(['script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet',
  'link', 'meta', 'base', 'form', 'template', 'svg', 'math', 'noscript', 'noembed', 'noframes', 'xmp',
  'plaintext', 'textarea', 'select', 'input', 'button', 'option', 'audio', 'video', 'source', 'track',
  'picture', 'canvas', 'map', 'area', 'title', 'head', 'portal', 'dialog', 'slot', 'param', 'image']);

// Attributes kept per element ('*' for all kept elements); style, class, id, href and src are checked.
const CLEAN_ATTRS = {
  '*': ['style', 'class', 'id', 'title', 'dir', 'lang', 'align'],
  a: ['href'],
  img: ['src', 'alt', 'width', 'height'],
  td: ['colspan', 'rowspan', 'valign', 'width'],
  th: ['colspan', 'rowspan', 'valign', 'width'],
  col: ['span', 'width'],
  colgroup: ['span', 'width'],
  table: ['width', 'border', 'cellpadding', 'cellspacing'],
  ol: ['start', 'type', 'reversed'],
  ul: ['type'],
  li: ['value', 'type'],
  font: ['color', 'face', 'size'],
  div: ['contenteditable'],
};

// Classes with a meaning in the document; others could borrow the look of the page's own interface.
const CLEAN_CLASSES = new Set(['pb', 'toc', 'nob', 'fl', 'fr', 'tt', 't1', 't2', 't3']);

const CLEAN_MAX_DEPTH = 200;
const IMG_DATA_RE = /^data:image\/(?:png|jpeg|gif);base64,[A-Za-z0-9+/]+={0,2}$/;

// A picture source that may be shown: a base64 data URL of a PNG, JPEG or GIF picture.
function imgDataURL(v) {
  if (typeof v !== 'string') return null;
  const s = v.replace(/\s+/g, '');
  const comma = s.indexOf(',');
  if (comma < 0) return null;
  const url = s.slice(0, comma).toLowerCase() + s.slice(comma);
  return IMG_DATA_RE.test(url) ? url : null;
}

// A CSS url() of such a data URL, quoted so that nothing in it can end the value.
function cssDataURL(v) {
  const u = imgDataURL(v);
  return u ? `url("${u}")` : null;
}

// A link target that may be kept: an in-page "#..." link or an absolute http, https, mailto or tel URL.
// The URL parser removes tabs and line breaks and resolves the scheme, so "java\tscript:" cannot pass.
function safeHref(v) {
  if (typeof v !== 'string') return null;
  const s = v.trim();
  if (s.startsWith('#')) return /[\u0000-\u001f\u007f]/.test(s) ? null : s;
  let u;
  try { u = new URL(s); } catch { return null; }
  return ['http:', 'https:', 'mailto:', 'tel:'].includes(u.protocol) ? u.href : null;
}

// Ids that cannot stand in for a global name of the page's script (named window access): they must
// hold a "-" or "_" between word characters, like "bab-1x2y3z4" or "_Toc12".
const SAFE_ID_RE = /^(?:[A-Za-z][A-Za-z0-9]*(?:[-_][A-Za-z0-9]+)+|_[A-Za-z0-9][A-Za-z0-9_-]*)$/;

// A style value may only point at embedded pictures; no bindings, expressions or fixed overlays.
function cleanStyle(src, dst) {
  const st = src.style;
  if (!st) return;
  const keep = [];
  const dropped = new Set();
  for (let i = 0; i < st.length; i++) {
    const name = st[i];
    const value = st.getPropertyValue(name);
    if (styleValueOK(name, value)) keep.push([name, value, st.getPropertyPriority(name)]);
    else dropped.add(styleGroup(name));
  }
  // A refused part of a shorthand leaves its siblings behind with initial values that differ by
  // engine: drop the whole group.
  for (const [name, value, prio] of keep) {
    if (!dropped.has(styleGroup(name))) dst.style.setProperty(name, value, prio);
  }
  if (dst.getAttribute('style') === '') dst.removeAttribute('style');
}

// The shorthand family of a property: background-image -> background, border-image-source ->
// border-image.
function styleGroup(name) {
  const p = name.replace(/^-webkit-/, '').split('-');
  return p[0] === 'border' || p[0] === 'list' ? p.slice(0, 2).join('-') : p[0];
}

function styleValueOK(name, value) {
  if (name.startsWith('--') || /behavior|binding/i.test(name)) return false;
  if (/expression\s*\(|javascript:|@import/i.test(value)) return false;
  if (name === 'position' && !/^(static|relative|absolute)$/i.test(value.trim())) return false;
  if (/(?:url|image|image-set|src|cross-fade|element|paint)\s*\(/i.test(value)) {
    const fns = (value.match(/[a-z-]+\s*\(/gi) || []).map((f) => f.replace(/\s/g, '').toLowerCase());
    if (fns.some((f) => !['url(', 'linear-gradient(', 'radial-gradient(', 'rgb(', 'rgba(', 'hsl(', 'hsla(', 'calc('].includes(f))) return false;
    const urls = [...value.matchAll(/url\(\s*(["']?)(.*?)\1\s*\)/gi)];
    if (!urls.length || urls.some((m) => !imgDataURL(m[2].replace(/\\/g, '')))) return false;
  }
  return true;
}

function cleanAttrs(src, dst, tag) {
  const allowed = CLEAN_ATTRS[tag] || [];
  for (const { name, value } of Array.from(src.attributes)) {
    const n = name.toLowerCase();
    if (!CLEAN_ATTRS['*'].includes(n) && !allowed.includes(n)) continue;
    if (n === 'style') continue;
    if (n === 'class') {
      const cls = value.split(/\s+/).filter((c) => CLEAN_CLASSES.has(c));
      if (cls.length) dst.setAttribute('class', cls.join(' '));
    } else if (n === 'id') {
      if (SAFE_ID_RE.test(value) && value.length <= 80) dst.setAttribute('id', value);
    } else if (n === 'href') {
      const h = safeHref(value);
      if (h) dst.setAttribute('href', h);
    } else if (n === 'src') {
      const u = imgDataURL(value);
      if (u) dst.setAttribute('src', u);
    } else if (n === 'contenteditable') {
      if (value === 'false') dst.setAttribute('contenteditable', 'false');
    } else if (/^(width|height|colspan|rowspan|span|start|value|border|cellpadding|cellspacing|size)$/.test(n)) {
      if (/^\s*[0-9]{1,5}(\.[0-9]+)?%?\s*$/.test(value)) dst.setAttribute(n, value.trim());
    } else {
      dst.setAttribute(n, value.slice(0, 300));
    }
  }
  cleanStyle(src, dst);
}

// cleanHTML(html) -> html: parse as a document, rebuild the body from allowed parts only, serialise.
function cleanHTML(html) {
  return cleanTree(html).innerHTML;
}

// The same, answering the cleaned content as the body of an inert document, to be adopted as nodes.
function cleanTree(html) {
  const doc = new DOMParser().parseFromString(String(html == null ? '' : html), 'text/html');
  const out = document.implementation.createHTMLDocument('');
  cleanKids(doc.body ? Array.from(doc.body.childNodes) : [], out.body);
  return out.body;
}

// Elements of the same tag and attributes clean to the same element: a long document repeats a few
// kinds of paragraph and run thousands of times, and reading, checking and writing each one's style
// again was most of the time its open took to clean it. The first of each kind is cleaned and kept
// (without its content) per document cleaned into; the others are copies of it. Bounded: so many
// kinds per document, keys of so many characters (a picture's data is cleaned each time).
const CLEAN_SAME = new WeakMap();
const CLEAN_SAME_MOST = 512;
const CLEAN_SAME_KEY = 1024;

// An element's tag and attributes as a key of CLEAN_SAME, or null when it is not to be kept: too
// long, or with an attribute of a namespace or one named twice (the parser makes neither on HTML
// elements, but then the names and values alone would not tell what the cleaner reads). Style is
// parsed by the document's mode, which is part of the key.
function cleanSameKey(node, tag) {
  const names = node.getAttributeNames();
  let key = node.ownerDocument.compatMode + ' ' + tag;
  for (let i = 0; i < names.length; i++) {
    const n = names[i];
    const v = node.getAttributeNS(null, n);
    if (v === null || key.length + n.length + v.length > CLEAN_SAME_KEY) return null;
    for (let k = 0; k < i; k++) if (names[k] === n) return null;
    key += ' ' + n.length + ':' + n + v.length + ':' + v;
  }
  return key;
}

// Cleans the nodes of a parsed (inert) document into root, an element of another inert document.
function cleanKids(list, root) {
  const out = root.ownerDocument;
  let same = CLEAN_SAME.get(out);
  if (!same) CLEAN_SAME.set(out, (same = new Map()));
  // Explicit stack of [source node, destination parent, depth]: deep nesting cannot overflow.
  const stack = [];
  const pushKids = (node, parent, depth) => {
    for (let c = node.lastChild; c; c = c.previousSibling) stack.push([c, parent, depth]);
  };
  for (let i = list.length - 1; i >= 0; i--) stack.push([list[i], root, 0]);
  while (stack.length) {
    const [node, parent, depth] = stack.pop();
    if (node.nodeType === 3) { parent.appendChild(out.createTextNode(node.data)); continue; }
    if (node.nodeType !== 1) continue;
    if (node.namespaceURI !== 'http://www.w3.org/1999/xhtml') continue;
    const tag = node.localName;
    if (CLEAN_DROP.has(tag)) continue;
    if (!CLEAN_KEEP.has(tag) || depth >= CLEAN_MAX_DEPTH) { pushKids(node, parent, depth); continue; }
    const key = cleanSameKey(node, tag);
    const kept = key === null ? undefined : same.get(key);
    let el;
    if (kept !== undefined) {
      if (kept === null) continue;
      el = kept.cloneNode(false);
    } else {
      el = out.createElement(tag);
      cleanAttrs(node, el, tag);
      // A picture without a source goes with what is inside it.
      const gone = tag === 'img' && !el.hasAttribute('src');
      if (key !== null && same.size < CLEAN_SAME_MOST) same.set(key, gone ? null : el.cloneNode(false));
      if (gone) continue;
    }
    parent.appendChild(el);
    pushKids(node, el, depth + 1);
  }
  return root;
}
