// A small XML reader for the reader worker, which has no DOMParser: one linear pass builds a tree
// whose elements answer the node operations the document readers use (element children and
// siblings, local names, attributes by name or namespace, descendants by local name, text). Nesting
// is bounded and nothing recurses; a part that is not well-formed answers null, as the engines'
// parser answers an error document.

const XT_MAX_DEPTH = 1024;
const XT_XML_NS = 'http://www.w3.org/XML/1998/namespace';
const XT_XMLNS_NS = 'http://www.w3.org/2000/xmlns/';

class XmlTreeElement {
  constructor(doc, name, parent, ns) {
    this.ownerDocument = doc;
    // The name's parts, shared by every element of that name: {qname, prefix, local}.
    this._q = name;
    this.parentNode = parent;
    this.firstElementChild = null;
    this.lastElementChild = null;
    this.nextElementSibling = null;
    this.previousElementSibling = null;
    // Prefix -> namespace in scope (shared with the parent unless this element declares one).
    this._ns = ns;
    // Attributes as [name, value, name, value, ...].
    this._a = null;
    // Text when it is the only content; children in order (texts and elements) when they mix.
    this._t = null;
    this._n = null;
  }

  get tagName() { return this._q.qname; }

  get nodeName() { return this._q.qname; }

  get localName() { return this._q.local; }

  get prefix() { return this._q.prefix; }

  get childElementCount() {
    let n = 0;
    for (let c = this.firstElementChild; c; c = c.nextElementSibling) n++;
    return n;
  }

  get nodeType() { return 1; }

  get namespaceURI() {
    const ns = this._ns.get(this.prefix === null ? '' : this.prefix);
    return ns === undefined || ns === '' ? null : ns;
  }

  get children() {
    const out = [];
    for (let c = this.firstElementChild; c; c = c.nextElementSibling) out.push(c);
    return out;
  }

  get firstChild() {
    if (this._n) return this._n.length ? xtNode(this._n[0]) : null;
    if (this._t !== null) return xtNode(this._t);
    return this.firstElementChild;
  }

  get childNodes() {
    if (this._n) return this._n.map(xtNode);
    if (this._t !== null) return [xtNode(this._t)];
    return this.children;
  }

  get textContent() {
    if (this._t !== null && !this._n) return this._t;
    let out = '';
    const stack = [this];
    while (stack.length) {
      const n = stack.pop();
      if (typeof n === 'string') { out += n; continue; }
      if (n._n) {
        for (let i = n._n.length - 1; i >= 0; i--) stack.push(n._n[i]);
      } else if (n._t !== null) {
        out += n._t;
      } else {
        for (let c = n.lastElementChild; c; c = c.previousElementSibling) stack.push(c);
      }
    }
    return out;
  }

  hasAttribute(name) { return this.getAttribute(name) !== null; }

  getAttribute(name) {
    const a = this._a;
    if (!a) return null;
    for (let i = 0; i < a.length; i += 2) if (a[i] === name) return a[i + 1];
    return null;
  }

  getAttributeNS(ns, local) {
    const a = this._a;
    if (!a) return null;
    const want = ns === '' || ns === undefined ? null : ns;
    for (let i = 0; i < a.length; i += 2) {
      const q = a[i];
      const colon = q.indexOf(':');
      if ((colon > 0 ? q.slice(colon + 1) : q) !== local) continue;
      let has = null;
      if (colon > 0) {
        const p = q.slice(0, colon);
        has = p === 'xml' ? XT_XML_NS : p === 'xmlns' ? XT_XMLNS_NS : this._ns.get(p) || null;
      } else if (q === 'xmlns') {
        has = XT_XMLNS_NS;
      }
      if (has === want) return a[i + 1];
    }
    return null;
  }

  get attributes() {
    const out = [];
    const a = this._a || [];
    for (let i = 0; i < a.length; i += 2) {
      const colon = a[i].indexOf(':');
      out.push({ name: a[i], localName: colon > 0 ? a[i].slice(colon + 1) : a[i], value: a[i + 1] });
    }
    return out;
  }

  getElementsByTagNameNS(ns, local) { return xtFind(this, (e) => (local === '*' || e.localName === local) && (ns === '*' || e.namespaceURI === ns)); }

  getElementsByTagName(name) { return xtFind(this, (e) => name === '*' || e.tagName === name); }

  querySelector(name) { return this.getElementsByTagName(name)[0] || null; }

  querySelectorAll(name) { return this.getElementsByTagName(name); }
}

// A text child seen as a node (only for code that walks child nodes).
function xtNode(v) {
  return typeof v === 'string' ? { nodeType: 3, nodeValue: v, data: v, textContent: v } : v;
}

// Descendants in document order that pass `ok`, found with a stack.
function xtFind(root, ok) {
  const out = [];
  const stack = [];
  for (let c = root.lastElementChild; c; c = c.previousElementSibling) stack.push(c);
  while (stack.length) {
    const e = stack.pop();
    if (ok(e)) out.push(e);
    for (let c = e.lastElementChild; c; c = c.previousElementSibling) stack.push(c);
  }
  return out;
}

class XmlTreeDocument {
  constructor() {
    this.documentElement = null;
    this.parentNode = null;
  }

  get nodeType() { return 9; }

  get firstElementChild() { return this.documentElement; }

  get lastElementChild() { return this.documentElement; }

  get children() { return this.documentElement ? [this.documentElement] : []; }

  get textContent() { return null; }

  get ownerDocument() { return null; }

  createElement(name) { return new XmlTreeElement(this, xtName(new Map(), String(name)), null, new Map()); }

  getElementsByTagNameNS(ns, local) {
    const r = this.documentElement;
    if (!r) return [];
    const own = (local === '*' || r.localName === local) && (ns === '*' || r.namespaceURI === ns);
    return own ? [r, ...r.getElementsByTagNameNS(ns, local)] : r.getElementsByTagNameNS(ns, local);
  }

  getElementsByTagName(name) {
    const r = this.documentElement;
    if (!r) return [];
    return name === '*' || r.tagName === name ? [r, ...r.getElementsByTagName(name)] : r.getElementsByTagName(name);
  }

  querySelector(name) { return this.getElementsByTagName(name)[0] || null; }

  querySelectorAll(name) { return this.getElementsByTagName(name); }
}

const XT_REF = /&(?:#x([0-9a-fA-F]{1,6})|#([0-9]{1,7})|(amp|lt|gt|quot|apos));|&/g;
const XT_NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

// Character and entity references undone; null when one is not well-formed.
function xtUnesc(s) {
  if (s.indexOf('&') < 0) return s;
  let bad = false;
  const out = s.replace(XT_REF, (m, hex, dec, name) => {
    if (name) return XT_NAMED[name];
    if (!hex && !dec) { bad = true; return ''; }
    const cp = hex ? parseInt(hex, 16) : Number(dec);
    if (!(cp > 0 && cp <= 0x10ffff) || (cp >= 0xd800 && cp <= 0xdfff)) { bad = true; return ''; }
    return String.fromCodePoint(cp);
  });
  return bad ? null : out;
}

// The shared parts of a name, from the parse's cache.
function xtName(names, qname) {
  let q = names.get(qname);
  if (!q) {
    const colon = qname.indexOf(':');
    q = { qname, prefix: colon > 0 ? qname.slice(0, colon) : null, local: colon > 0 ? qname.slice(colon + 1) : qname };
    names.set(qname, q);
  }
  return q;
}

function xtBound(qname, ns) {
  const colon = qname.indexOf(':');
  if (colon < 0) return true;
  const p = qname.slice(0, colon);
  return p === 'xml' || p === 'xmlns' || !!ns.get(p);
}

// Characters that end a name: blanks, "/", ">", "=", "<", quotes.
const XT_STOP = new Uint8Array(128);
for (const c of ' \t\n\r/>=<"\'') XT_STOP[c.charCodeAt(0)] = 1;
const xtBlank = (c) => c === 0x20 || c === 0x0a || c === 0x09 || c === 0x0d;

// Parses the text of an XML part into a tree; null when it is not well-formed or nests deeper than
// the reader keeps. Names and short values are kept once per part, so a large part holds few strings.
// With `stream` ({name, child(el), last}), the children of the first element of local name `name`
// are not kept in the tree: each is handed to child() once its end tag is read (its parent is that
// element, it has no siblings), so a large body is never held whole; text directly in that element
// is checked and not kept. The answer's `stream` then holds {el, count (elements of that local name
// in the part), last (the last element of local name `last` inside el)}. A part that turns out not
// to be well-formed further on still answers null, after child() has seen what came before.
function xmlTreeParse(src, stream) {
  let text = String(src);
  if (text.indexOf('\r') >= 0) text = text.replace(/\r\n?/g, '\n');
  const doc = new XmlTreeDocument();
  const names = new Map();
  const values = new Map();
  const keep = (v) => {
    if (v.length > 24) return v;
    const k = values.get(v);
    if (k !== undefined) return k;
    if (values.size < 50000) values.set(v, v);
    return v;
  };
  const rootNs = new Map([['xml', XT_XML_NS]]);
  let cur = null;
  let depth = 0;
  const n = text.length;
  let i = 0;
  const st = stream ? { el: null, count: 0, last: null } : null;
  // The stream element while its content is read.
  let held = null;
  const addText = (t) => {
    if (!cur) return /^\s*$/.test(t);
    if (cur === held) return true;
    if (cur._n) cur._n.push(t);
    else if (cur.firstElementChild) {
      cur._n = [];
      for (let c = cur.firstElementChild; c; c = c.nextElementSibling) cur._n.push(c);
      cur._n.push(t);
    } else cur._t = cur._t === null ? t : cur._t + t;
    return true;
  };
  const nameEnd = (j) => {
    while (j < n) {
      const c = text.charCodeAt(j);
      if (c < 128 && XT_STOP[c]) break;
      j++;
    }
    return j;
  };
  while (i < n) {
    const lt = text.indexOf('<', i);
    const stop = lt < 0 ? n : lt;
    if (stop > i) {
      const raw = text.slice(i, stop);
      if (raw.indexOf(']]>') >= 0) return null;
      const t = xtUnesc(raw);
      if (t === null || !addText(t)) return null;
    }
    if (lt < 0) break;
    const c1 = text.charCodeAt(lt + 1);
    if (c1 === 0x3f) { // <? ... ?>
      const j = text.indexOf('?>', lt + 2);
      if (j < 0) return null;
      i = j + 2;
      continue;
    }
    if (c1 === 0x21) { // <!-- -->, <![CDATA[ ]]>; a declaration is refused
      if (text.startsWith('<!--', lt)) {
        const j = text.indexOf('-->', lt + 4);
        if (j < 0) return null;
        i = j + 3;
        continue;
      }
      if (text.startsWith('<![CDATA[', lt)) {
        const j = text.indexOf(']]>', lt + 9);
        if (j < 0 || !cur) return null;
        addText(text.slice(lt + 9, j));
        i = j + 3;
        continue;
      }
      return null;
    }
    if (c1 === 0x2f) { // </name>
      if (!cur) return null;
      const qn = cur._q.qname;
      if (!text.startsWith(qn, lt + 2)) return null;
      let j = lt + 2 + qn.length;
      while (j < n && xtBlank(text.charCodeAt(j))) j++;
      if (text.charCodeAt(j) !== 0x3e) return null;
      const done = cur;
      cur = cur.parentNode === doc ? null : cur.parentNode;
      depth--;
      i = j + 1;
      if (held) {
        if (done === held) held = null;
        else if (cur === held) stream.child(done);
      }
      continue;
    }
    let j = nameEnd(lt + 1);
    if (j === lt + 1) return null;
    const qname = text.slice(lt + 1, j);
    let attrs = null;
    let ns = cur ? cur._ns : rootNs;
    let ownNs = false;
    let self = false;
    for (;;) {
      const at = j;
      while (j < n && xtBlank(text.charCodeAt(j))) j++;
      if (j >= n) return null;
      const c = text.charCodeAt(j);
      if (c === 0x3e) { j++; break; }
      if (c === 0x2f) {
        if (text.charCodeAt(j + 1) !== 0x3e) return null;
        self = true;
        j += 2;
        break;
      }
      // Attributes stand apart by blanks.
      if (j === at) return null;
      const a0 = j;
      j = nameEnd(j);
      if (j === a0) return null;
      const name = text.slice(a0, j);
      while (j < n && xtBlank(text.charCodeAt(j))) j++;
      if (text.charCodeAt(j) !== 0x3d) return null;
      j++;
      while (j < n && xtBlank(text.charCodeAt(j))) j++;
      const quote = text.charCodeAt(j);
      if (quote !== 0x22 && quote !== 0x27) return null;
      const close = text.indexOf(quote === 0x22 ? '"' : "'", j + 1);
      if (close < 0) return null;
      let raw = text.slice(j + 1, close);
      j = close + 1;
      if (raw.indexOf('<') >= 0) return null;
      if (raw.indexOf('\t') >= 0 || raw.indexOf('\n') >= 0) raw = raw.replace(/[\t\n]/g, ' ');
      const v = xtUnesc(raw);
      if (v === null) return null;
      if (!attrs) attrs = [];
      for (let k = 0; k < attrs.length; k += 2) if (attrs[k] === name) return null;
      attrs.push(xtName(names, name).qname, keep(v));
      if (name === 'xmlns' || name.startsWith('xmlns:')) {
        if (!ownNs) { ns = new Map(ns); ownNs = true; }
        ns.set(name === 'xmlns' ? '' : name.slice(6), v);
      }
    }
    i = j;
    if (!cur && doc.documentElement) return null;
    // Every prefix must be bound (namespace well-formedness, as the engines' parser checks).
    if (!xtBound(qname, ns)) return null;
    if (attrs) for (let k = 0; k < attrs.length; k += 2) if (!xtBound(attrs[k], ns)) return null;
    const q = xtName(names, qname);
    const el = new XmlTreeElement(doc, q, cur || doc, ns);
    el._a = attrs;
    let loose = false;
    if (st) {
      if (q.local === stream.name) {
        st.count++;
        if (!st.el) st.el = el;
      } else if (held && q.local === stream.last) st.last = el;
      loose = !!held && cur === held;
    }
    if (!cur) {
      doc.documentElement = el;
    } else if (loose) {
      if (self) stream.child(el);
    } else {
      if (cur._n) cur._n.push(el);
      else if (cur._t !== null) cur._n = [cur._t, el];
      const last = cur.lastElementChild;
      if (last) { last.nextElementSibling = el; el.previousElementSibling = last; } else cur.firstElementChild = el;
      cur.lastElementChild = el;
    }
    if (!self) {
      if (++depth > XT_MAX_DEPTH) return null;
      cur = el;
      if (st && el === st.el) held = el;
    }
  }
  if (cur || !doc.documentElement) return null;
  if (st) doc.stream = st;
  return doc;
}
