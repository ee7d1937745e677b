// Every message the page's code can show (toasts, dialogs, refusals of files with their reasons,
// "not in this version" notes) read from the sources and put through the translation layer in
// English and in Malay: a message, or a part of one, that would stay Indonesian fails, with where it
// is made. Parts that come from elsewhere (numbers, names) stand in as a number; the user's own
// texts (file names, titles, marked with userText) are left out, as the page leaves them alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import * as acorn from 'acorn';
import { openPage, useBrowser, ROOT } from './harness.mjs';
import { SAME, wordsOf } from './i18n-walk.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

const APP = join(ROOT, 'app');
const USER = '\u0000';
const MAX_ALTS = 32;

function jsFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...jsFiles(p));
    else if (name.endsWith('.js') && !p.endsWith(join('i18n', 'table.js'))) out.push(p);
  }
  return out;
}

// Calls whose first argument is a message shown as it is, and the object keys of a dialog.
const SINKS = new Set(['toast', 'notYet']);
const DIALOG_KEYS = new Set(['title', 'body', 'ok', 'cancel', 'label', 'msg', 'message']);

// The texts an expression can make: a list of alternatives, each a string where USER marks a
// user's part and '7' stands for any value not written in the source.
function textsOf(node, consts) {
  const one = (s) => [s];
  if (!node) return one('7');
  switch (node.type) {
    case 'Literal': return one(typeof node.value === 'string' ? node.value : '7');
    case 'TemplateLiteral': {
      let alts = [''];
      node.quasis.forEach((q, i) => {
        alts = alts.map((a) => a + q.value.cooked);
        if (i < node.expressions.length) alts = cross(alts, textsOf(node.expressions[i], consts));
      });
      return alts;
    }
    case 'BinaryExpression':
      if (node.operator === '+') return cross(textsOf(node.left, consts), textsOf(node.right, consts));
      return one('7');
    case 'ConditionalExpression':
      return [...textsOf(node.consequent, consts), ...textsOf(node.alternate, consts)].slice(0, MAX_ALTS);
    case 'LogicalExpression':
      return [...textsOf(node.left, consts), ...textsOf(node.right, consts)].slice(0, MAX_ALTS);
    case 'Identifier':
      return consts.has(node.name) ? one(consts.get(node.name)) : one('7');
    case 'CallExpression': {
      const f = node.callee.type === 'Identifier' ? node.callee.name : null;
      if (f === 'userText') return one(USER);
      if (f === 'msgPart') return textsOf(node.arguments[0], consts).map((t) => USER + t + USER);
      if (f === 'esc' || f === 'escMarked' || f === 'String') return textsOf(node.arguments[0], consts);
      return one('7');
    }
    default: return one('7');
  }
}
function cross(a, b) {
  const out = [];
  for (const x of a) for (const y of b) if (out.length < MAX_ALTS) out.push(x + y);
  return out;
}

// The pieces of a message the page translates one by one: markup split at its tags, user parts cut out.
function pieces(text) {
  return text.replace(/<[^>]*>/g, USER).split(USER).map((s) => s.replace(/&quot;/g, '"').replace(/&amp;/g, '&').trim())
    .filter((s) => /[A-Za-z]/.test(s));
}

// Functions that make a refusal the user is told about from one of their parameters (they set
// userMsg from it): their callers' texts are reasons shown in the opener's message. Found in the
// sources, so a reader's own helper of that kind is read without being listed here.
function reasonMakers(asts) {
  const out = new Map();
  for (const ast of asts) {
    const stack = [ast];
    while (stack.length) {
      const n = stack.pop();
      if (!n || typeof n.type !== 'string') continue;
      if ((n.type === 'FunctionDeclaration' || n.type === 'VariableDeclarator') && n !== ast) {
        const fn = n.type === 'FunctionDeclaration' ? n : n.init;
        const name = n.id && n.id.name;
        if (name && fn && /Function/.test(fn.type)) {
          const params = fn.params.map((p) => (p.type === 'Identifier' ? p.name : null));
          const inner = [fn.body];
          while (inner.length) {
            const m = inner.pop();
            if (!m || typeof m.type !== 'string') continue;
            if (m.type === 'AssignmentExpression' && m.left.type === 'MemberExpression' && m.left.property.name === 'userMsg'
              && m.right.type === 'Identifier' && params.includes(m.right.name)) out.set(name, params.indexOf(m.right.name));
            for (const k of Object.keys(m)) {
              if (k === 'loc') continue;
              const v = m[k];
              if (Array.isArray(v)) inner.push(...v);
              else if (v && typeof v.type === 'string') inner.push(v);
            }
          }
        }
      }
      for (const k of Object.keys(n)) {
        if (k === 'loc') continue;
        const v = n[k];
        if (Array.isArray(v)) stack.push(...v);
        else if (v && typeof v.type === 'string') stack.push(v);
      }
    }
  }
  return out;
}

function messages() {
  const found = new Map();
  const add = (text, where) => {
    for (const p of pieces(text)) {
      if (!found.has(p)) found.set(p, where);
    }
  };
  const parsed = [];
  for (const file of jsFiles(APP)) {
    try {
      parsed.push([file, acorn.parse(readFileSync(file, 'utf8'), { ecmaVersion: 'latest', sourceType: 'script', locations: true })]);
    } catch { /* the build reports files that do not parse */ }
  }
  const makers = reasonMakers(parsed.map(([, ast]) => ast));
  for (const [file, ast] of parsed) {
    const consts = new Map();
    for (const st of ast.body) {
      if (st.type !== 'VariableDeclaration') continue;
      for (const d of st.declarations) {
        if (d.id.type === 'Identifier' && d.init && d.init.type === 'Literal' && typeof d.init.value === 'string') consts.set(d.id.name, d.init.value);
      }
    }
    const rel = relative(ROOT, file);
    const stack = [ast];
    while (stack.length) {
      const n = stack.pop();
      if (!n || typeof n.type !== 'string') continue;
      const at = () => `${rel}:${n.loc.start.line}`;
      if (n.type === 'CallExpression' && n.callee.type === 'Identifier') {
        const f = n.callee.name;
        if (SINKS.has(f) && n.arguments[0]) for (const t of textsOf(n.arguments[0], consts)) add(t, at());
        if (makers.has(f) && n.arguments[makers.get(f)]) for (const t of textsOf(n.arguments[makers.get(f)], consts)) add(t, at());
        if (f === 'dialog' && n.arguments[0] && n.arguments[0].type === 'ObjectExpression') {
          for (const p of n.arguments[0].properties) {
            if (p.type !== 'Property' || p.key.type !== 'Identifier' || !DIALOG_KEYS.has(p.key.name)) continue;
            const v = p.value.type === 'ObjectExpression' ? p.value.properties.find((q) => q.key && q.key.name === 'label')?.value : p.value;
            if (v) for (const t of textsOf(v, consts)) add(t, at());
          }
        }
      }
      // A reason a reader gives for refusing a file.
      if (n.type === 'AssignmentExpression' && n.left.type === 'MemberExpression' && n.left.property.name === 'userMsg') {
        for (const t of textsOf(n.right, consts)) add(t, at());
      }
      for (const k of Object.keys(n)) {
        if (k === 'loc') continue;
        const v = n[k];
        if (Array.isArray(v)) for (const c of v) stack.push(c);
        else if (v && typeof v.type === 'string') stack.push(v);
      }
    }
  }
  return found;
}

for (const lang of ['en', 'ms']) {
  test(`every message the code can show reads in ${lang === 'en' ? 'English' : 'Malay'}`, async () => {
    const found = messages();
    assert.ok(found.size > 150, 'messages found in the sources: ' + found.size);
    const page = await openPage(browser, server.url);
    const { shown, rows } = await page.evaluate(([l, texts]) => {
      setLang(l);
      return { shown: texts.map((t) => trS(t)), rows: I18N };
    }, [lang, [...found.keys()]]);
    await page.context().close();
    const col = lang === 'en' ? 1 : 2;
    const shared = new Set(SAME);
    for (const r of rows) for (const w of wordsOf(r[col])) shared.add(w);
    const left = [];
    [...found].forEach(([t, where], i) => {
      const bad = wordsOf(shown[i]).filter((w) => !shared.has(w) && w.length > 1);
      if (bad.length) left.push(`${JSON.stringify(t)} → ${JSON.stringify(shown[i])} [${bad.join(' ')}] at ${where}`);
    });
    assert.equal(left.length, 0, `${left.length} messages still Indonesian (${lang}):\n` + left.join('\n'));
  });
}
