// The page's name graph: which names each page file reads without declaring them, and where those
// names come from (another page file, the browser, a vendor library). The page is one script, so a
// name that nothing declares fails only when the line runs (a menu that never opens); the build
// finds such names instead, and keeps the areas of the page in their layers.
import * as acorn from 'acorn';
import vm from 'node:vm';

// The language's own globals (no browser, no node): what a file that touches no DOM may use.
export const LANGUAGE_GLOBALS = new Set(vm.runInNewContext('Object.getOwnPropertyNames(globalThis)').concat(['undefined', 'NaN', 'Infinity']));

// Names the shell puts into the page before its script runs.
export const SHELL_GLOBALS = new Set(['__SHELL__', '__DOVIRA_READY']);

const parse = (src) => acorn.parse(src, { ecmaVersion: 'latest', sourceType: 'script', locations: true });

class Scope {
  constructor(parent, isFunction) {
    this.parent = parent;
    this.isFunction = isFunction;
    this.names = new Set();
  }
  has(name) {
    for (let s = this; s; s = s.parent) if (s.names.has(name)) return true;
    return false;
  }
  fn() {
    let s = this;
    while (!s.isFunction) s = s.parent;
    return s;
  }
}

function patternNames(p, out = []) {
  if (!p) return out;
  if (p.type === 'Identifier') out.push(p.name);
  else if (p.type === 'ObjectPattern') p.properties.forEach((q) => patternNames(q.type === 'RestElement' ? q.argument : q.value, out));
  else if (p.type === 'ArrayPattern') p.elements.forEach((e) => patternNames(e, out));
  else if (p.type === 'AssignmentPattern') patternNames(p.left, out);
  else if (p.type === 'RestElement') patternNames(p.argument, out);
  return out;
}

// var declarations and (sloppy-mode) function declarations anywhere in a function body belong to
// the function; nested functions are not entered.
function hoist(node, fnScope) {
  if (!node || typeof node.type !== 'string') return;
  if (node.type === 'VariableDeclaration' && node.kind === 'var') node.declarations.forEach((d) => patternNames(d.id).forEach((n) => fnScope.names.add(n)));
  if (node.type === 'FunctionDeclaration') { fnScope.names.add(node.id.name); return; }
  if (/Function|Class/.test(node.type)) return;
  for (const key of Object.keys(node)) {
    const v = node[key];
    if (Array.isArray(v)) v.forEach((c) => c && typeof c.type === 'string' && hoist(c, fnScope));
    else if (v && typeof v.type === 'string' && key !== 'init' && key !== 'test') hoist(v, fnScope);
  }
}

// let, const, class and function declarations directly in a block.
function declareBlock(stmts, scope) {
  for (const s of stmts) {
    if (s.type === 'VariableDeclaration' && s.kind !== 'var') s.declarations.forEach((d) => patternNames(d.id).forEach((n) => scope.names.add(n)));
    else if ((s.type === 'ClassDeclaration' || s.type === 'FunctionDeclaration') && s.id) scope.names.add(s.id.name);
  }
}

// Every identifier a file reads or writes without declaring it: [{name, at, guarded}]. A name that
// the file also tests with typeof is marked guarded: the file expects that it may be missing.
export function freeNames(src, file, ast = parse(src)) {
  const out = [];
  const guarded = new Set();
  const top = new Scope(null, true);
  top.names.add('arguments');
  const ref = (id, scope) => { if (!scope.has(id.name)) out.push({ name: id.name, line: id.loc.start.line }); };

  function fnNode(node, scope) {
    const s = new Scope(scope, true);
    if (node.type !== 'ArrowFunctionExpression') s.names.add('arguments');
    if (node.type === 'FunctionExpression' && node.id) s.names.add(node.id.name);
    node.params.forEach((p) => patternNames(p).forEach((n) => s.names.add(n)));
    node.params.forEach((p) => pattern(p, s));
    if (node.body.type === 'BlockStatement') {
      hoist(node.body, s);
      declareBlock(node.body.body, s);
      node.body.body.forEach((c) => walk(c, s));
    } else walk(node.body, s);
  }

  // Patterns: the bound names are declared by the caller; defaults and computed keys are reads.
  function pattern(p, scope) {
    if (!p) return;
    if (p.type === 'ObjectPattern') p.properties.forEach((q) => { if (q.type === 'RestElement') pattern(q.argument, scope); else { if (q.computed) walk(q.key, scope); pattern(q.value, scope); } });
    else if (p.type === 'ArrayPattern') p.elements.forEach((e) => pattern(e, scope));
    else if (p.type === 'AssignmentPattern') { pattern(p.left, scope); walk(p.right, scope); }
    else if (p.type === 'RestElement') pattern(p.argument, scope);
    else if (p.type !== 'Identifier') walk(p, scope);
  }

  function classNode(node, scope) {
    const s = new Scope(scope, false);
    if (node.id) s.names.add(node.id.name);
    if (node.superClass) walk(node.superClass, s);
    for (const m of node.body.body) {
      if (m.computed) walk(m.key, s);
      if (m.type === 'StaticBlock') { const b = new Scope(s, true); hoist(m, b); declareBlock(m.body, b); m.body.forEach((c) => walk(c, b)); }
      else if (m.value) walk(m.value, s);
    }
  }

  function walk(node, scope) {
    if (!node || typeof node.type !== 'string') return;
    switch (node.type) {
      case 'Identifier': ref(node, scope); return;
      case 'FunctionDeclaration': case 'FunctionExpression': case 'ArrowFunctionExpression': fnNode(node, scope); return;
      case 'ClassDeclaration': case 'ClassExpression': classNode(node, scope); return;
      case 'BlockStatement': case 'StaticBlock': {
        const s = new Scope(scope, false);
        declareBlock(node.body, s);
        node.body.forEach((c) => walk(c, s));
        return;
      }
      case 'ForStatement': case 'ForInStatement': case 'ForOfStatement': {
        const s = new Scope(scope, false);
        const head = node.init || node.left;
        if (head && head.type === 'VariableDeclaration' && head.kind !== 'var') head.declarations.forEach((d) => patternNames(d.id).forEach((n) => s.names.add(n)));
        for (const key of ['init', 'left', 'test', 'update', 'right', 'body']) if (node[key]) walk(node[key], s);
        return;
      }
      case 'SwitchStatement': {
        walk(node.discriminant, scope);
        const s = new Scope(scope, false);
        node.cases.forEach((c) => declareBlock(c.consequent, s));
        node.cases.forEach((c) => { walk(c.test, s); c.consequent.forEach((x) => walk(x, s)); });
        return;
      }
      case 'CatchClause': {
        const s = new Scope(scope, false);
        patternNames(node.param).forEach((n) => s.names.add(n));
        pattern(node.param, s);
        walk(node.body, s);
        return;
      }
      case 'VariableDeclarator': pattern(node.id, scope); walk(node.init, scope); return;
      case 'MemberExpression': walk(node.object, scope); if (node.computed) walk(node.property, scope); return;
      case 'Property': case 'PropertyDefinition': case 'MethodDefinition':
        if (node.computed) walk(node.key, scope);
        if (node.value) walk(node.value, scope);
        return;
      case 'AssignmentExpression':
        if (node.left.type === 'ObjectPattern' || node.left.type === 'ArrayPattern') assignTargets(node.left, scope); else walk(node.left, scope);
        walk(node.right, scope);
        return;
      case 'UnaryExpression':
        if (node.operator === 'typeof' && node.argument.type === 'Identifier') { guarded.add(node.argument.name); return; }
        walk(node.argument, scope);
        return;
      case 'LabeledStatement': walk(node.body, scope); return;
      case 'BreakStatement': case 'ContinueStatement': case 'MetaProperty': case 'Literal': case 'Super': case 'ThisExpression': return;
      default:
        for (const key of Object.keys(node)) {
          if (key === 'loc' || key === 'type') continue;
          const v = node[key];
          if (Array.isArray(v)) v.forEach((c) => walk(c, scope));
          else if (v && typeof v.type === 'string') walk(v, scope);
        }
    }
  }

  // Destructuring assignment: its identifiers are writes to names that must exist.
  function assignTargets(p, scope) {
    for (const n of patternNames(p)) if (!scope.has(n)) out.push({ name: n, line: p.loc.start.line });
    pattern(p, scope);
  }

  hoist(ast, top);
  declareBlock(ast.body, top);
  ast.body.forEach((c) => walk(c, top));
  return out.map((u) => ({ ...u, file, guarded: guarded.has(u.name) }));
}

// The area of a page file: its folder (kit, i18n, bridge, state, work, docs, sheet, slides).
export const areaOf = (file) => file.split('/')[0];

// Areas from the bottom up; an area may use only the areas below it (and itself).
export const LAYERS = ['kit', 'i18n', 'bridge', 'state', 'work', 'docs', 'sheet', 'slides'];

/*
 * Builds the name graph of the page files and checks it.
 *   files:    [{file, src}] in join order
 *   browser:  Set of the browser's global names
 *   vendor:   Set of the vendor libraries' global names
 *   noDom:    Set of files that read no browser global (the engine files that run in node too)
 * Answers {errors, uses}: uses maps "area>area" to the names used across.
 */
export function checkNames(files, { browser, vendor, noDom = new Set() }) {
  const owner = new Map();
  const errors = [];
  const trees = new Map();
  for (const { file, src } of files) {
    let ast;
    try { ast = parse(src); } catch { continue; }
    trees.set(file, ast);
    const s = new Scope(null, true);
    hoist(ast, s);
    declareBlock(ast.body, s);
    for (const n of s.names) if (!owner.has(n)) owner.set(n, file);
  }
  const uses = new Map();
  for (const { file, src } of files) {
    if (!trees.has(file)) continue;
    const free = freeNames(src, file, trees.get(file));
    const area = areaOf(file);
    const seen = new Set();
    for (const u of free) {
      const key = u.name + ':' + u.line;
      if (seen.has(key)) continue;
      seen.add(key);
      const from = owner.get(u.name);
      if (from) {
        const other = areaOf(from);
        if (other !== area) {
          const k = area + '>' + other;
          if (!uses.has(k)) uses.set(k, new Set());
          uses.get(k).add(u.name);
          if (LAYERS.indexOf(area) < LAYERS.indexOf(other) && area === 'kit') {
            errors.push(`${file}:${u.line}: the kit uses "${u.name}" from ${from} (${other} is above the kit; pass it in or move it down)`);
          }
        }
        continue;
      }
      if (noDom.has(file)) {
        if (LANGUAGE_GLOBALS.has(u.name) || u.guarded) continue;
        if (browser.has(u.name)) errors.push(`${file}:${u.line}: "${u.name}" is a browser global, but ${file} is an engine file and touches no DOM (it runs in node too)`);
        else errors.push(`${file}:${u.line}: "${u.name}" is declared by no page file or language global (a typo, or a file missing from the build's list?)`);
        continue;
      }
      if (u.guarded || browser.has(u.name) || vendor.has(u.name) || SHELL_GLOBALS.has(u.name) || LANGUAGE_GLOBALS.has(u.name)) continue;
      errors.push(`${file}:${u.line}: "${u.name}" is declared by no page file, browser or vendor library (a typo, or a file missing from the build's list?)`);
    }
  }
  return { errors, uses };
}

// The area graph as text: one line per area with the areas it uses and how many names.
export function usesReport(uses) {
  const by = new Map();
  for (const [k, names] of uses) {
    const [a, b] = k.split('>');
    if (!by.has(a)) by.set(a, []);
    by.get(a).push(`${b} (${names.size})`);
  }
  return LAYERS.filter((a) => by.has(a)).map((a) => `${a.padEnd(7)} uses ${by.get(a).sort().join(', ')}`).join('\n');
}
