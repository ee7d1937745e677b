#!/usr/bin/env node
// Joins the page sources under app/ into the shipped assets: index.html (one document, one page
// script with the vendor libraries inlined), boot.html and VERSION. Usage: node app/build.mjs OUTDIR
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as acorn from 'acorn';
import { checkNames, usesReport } from './names.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const outDir = resolve(process.argv[2] || join(root, 'build', 'app'));

// The content version carried by the shell; the shell's own constant must match it.
export const CONTENT_VERSION = '2.6.0';

// Vendor libraries. The zip library is small and runs with the page; the others are large (1.7 MB
// together: running them took half a second of every start in Chromium and three seconds in
// WebKitGTK) and only serve opening and saving files, so they ride in the page as inert text and
// run the first time page code reads one of their globals (0.2 s at most, once).
const VENDOR = 'node_modules/jszip/dist/jszip.min.js';
// Library file -> the globals it defines, each read of which runs it first.
const LAZY_VENDOR = [
  ['node_modules/xlsx/dist/xlsx.full.min.js', ['XLSX', 'cptable']],
  ['node_modules/pptxgenjs/dist/pptxgen.bundle.js', ['PptxGenJS']],
  ['node_modules/mammoth/mammoth.browser.min.js', ['mammoth']],
];

// The globals the vendor libraries define.
const VENDOR_GLOBALS = ['JSZip', '__DOVIRA_VENDOR', ...LAZY_VENDOR.flatMap(([, names]) => names)];

const vendorId = (file) => 'lib-' + file.split('/')[1];

// The presentation library's bundle brings polyfills that replace some of the engine's own
// functions (String.prototype.trim and its kin, Number.parseFloat, Math.sinh,
// Function.prototype.toString...) with slower copies, for the whole page. Whatever a vendor library
// replaces on these objects is put back once it has run; what it adds stays.
// A library waiting in the page runs on the first read of one of its globals: the read removes the
// waiting globals, inserts the library's text as a script (which runs at once, in the page's global
// scope) and answers what the library defined.
const vendorRuntime = () => `/* vendor libraries: the engine's own functions kept, and libraries run on first use */
var __DOVIRA_VENDOR = (function () {
  var holders = [String.prototype, String, Number.prototype, Number, Math, Function.prototype,
    Array.prototype, Array, Object, JSON, RegExp.prototype, Date.prototype];
  function keep() {
    return holders.map(function (o) {
      return [o, Object.getOwnPropertyNames(o).map(function (k) { return [k, Object.getOwnPropertyDescriptor(o, k)]; })];
    });
  }
  function restore(kept) {
    kept.forEach(function (entry) {
      entry[1].forEach(function (kd) {
        var now = Object.getOwnPropertyDescriptor(entry[0], kd[0]);
        var was = kd[1];
        if (now && (now.value !== was.value || now.get !== was.get || now.set !== was.set)) {
          try { Object.defineProperty(entry[0], kd[0], was); } catch (e) { /* a frozen property stays */ }
        }
      });
    });
  }
  // What a library added to the shared prototypes when it ran: allowed by the page's guard.
  var added = [];
  var texts = {};
  var waiting = ${JSON.stringify(Object.fromEntries(LAZY_VENDOR.map(([file, names]) => [vendorId(file), names])))};
  function run(id) {
    var names = waiting[id];
    if (!names) return;
    delete waiting[id];
    names.forEach(function (n) { delete window[n]; });
    var text = document.getElementById(id);
    if (!text) return;
    texts[id] = text.textContent;
    var kept = keep();
    var shared = [Object.prototype, Array.prototype];
    var before = shared.map(function (o) { return Object.getOwnPropertyNames(o); });
    var s = document.createElement('script');
    s.textContent = text.textContent;
    text.remove();
    document.head.appendChild(s);
    s.remove();
    restore(kept);
    shared.forEach(function (o, i) {
      Object.getOwnPropertyNames(o).forEach(function (k) { if (before[i].indexOf(k) < 0) added.push([o, k]); });
    });
  }
  // A library's text, whether it has run or still waits (the reader worker carries one).
  function textOf(id) {
    if (texts[id]) return texts[id];
    var el = document.getElementById(id);
    return el ? el.textContent : null;
  }
  function wasAdded(o, k) {
    return added.some(function (x) { return x[0] === o && x[1] === k; });
  }
  Object.keys(waiting).forEach(function (id) {
    waiting[id].forEach(function (n) {
      Object.defineProperty(window, n, { configurable: true,
        get: function () { run(id); return window[n]; },
        set: function (v) { run(id); window[n] = v; } });
    });
  });
  return { keep: keep, restore: restore, text: textOf, added: wasAdded };
})();
`;

// Style sheets, in cascade order.
const STYLES = [
  'styles/base.css',
  'styles/areas.css',
  'styles/docs.css',
  'styles/kit.css',
  'styles/home.css',
  'styles/work.css',
  'styles/slides.css',
  'styles/sheet.css',
  'styles/chart.css',
  'styles/notes.css',
  'styles/print.css',
  'styles/layout.css',
];

// Page script files, in join order. Later files may use names of earlier ones at call time.
const SCRIPTS = [
  'kit/kit.js',
  'kit/icons.js',
  'kit/fonts.js',
  'kit/theme.js',
  'kit/svg.js',
  'kit/image-head.js',
  'i18n/table.js',
  'i18n/i18n.js',
  'bridge/bridge.js',
  'bridge/files.js',
  'state/items.js',
  'work/items.js',
  'work/tabs.js',
  'work/home.js',
  'work/samples.js',
  'work/keys.js',
  'work/dialogs.js',
  'state/schema.js',
  'state/store.js',
  'state/savetext.js',
  'state/persist.js',
  'state/ready.js',
  'state/init.js',
  'docs/clean.js',
  'docs/geometry.js',
  'docs/text.js',
  'docs/area.js',
  'docs/markup.js',
  'docs/editor.js',
  'docs/history.js',
  'docs/page.js',
  'docs/blocks.js',
  'docs/insert.js',
  'docs/find.js',
  'docs/tools.js',
  'docs/actions.js',
  'docs/tables.js',
  'docs/pictures.js',
  'docs/docx-parts.js',
  'docs/export.js',
  'docs/read-common.js',
  'docs/docx-read.js',
  'docs/doc-read.js',
  'docs/open.js',
  'sheet/history.js',
  'sheet/model.js',
  'sheet/coerce.js',
  'sheet/dates.js',
  'sheet/input.js',
  'sheet/format.js',
  'sheet/tokens.js',
  'sheet/parse.js',
  'sheet/eval.js',
  'sheet/refs.js',
  'sheet/fn-base.js',
  'sheet/fn-math.js',
  'sheet/fn-text.js',
  'sheet/fn-date.js',
  'sheet/fn-lookup.js',
  'sheet/sanitize.js',
  'sheet/grid.js',
  'sheet/grid-paint.js',
  'sheet/grid-sel.js',
  'sheet/grid-img.js',
  'sheet/edit.js',
  'sheet/edit-fill.js',
  'sheet/clip.js',
  'sheet/edit-struct.js',
  'sheet/tabs.js',
  'sheet/edit-input.js',
  'sheet/commands.js',
  'sheet/find.js',
  'sheet/dialogs.js',
  'sheet/fnhelp.js',
  'sheet/menus.js',
  'sheet/file-open.js',
  'sheet/file-xls-mend.js',
  'sheet/file-ods.js',
  'sheet/file-layout.js',
  'sheet/file-xls.js',
  'sheet/file-save.js',
  'sheet/chart.js',
  'sheet/chart-dialog.js',
  'slides/model.js',
  'slides/pictures.js',
  'slides/history.js',
  'slides/load.js',
  'slides/render.js',
  'slides/stage.js',
  'slides/text.js',
  'slides/thumbs.js',
  'slides/editor.js',
  'slides/actions.js',
  'slides/menus.js',
  'slides/dialogs.js',
  'slides/keys.js',
  'slides/pptx-read.js',
  'slides/pptx-open.js',
  'slides/pptx-write.js',
  'slides/show.js',
  'notes/store.js',
  'notes/icons.js',
  'notes/calendar.js',
  'notes/view.js',
  'notes/editor.js',
  'notes/actions.js',
  'notes/templates.js',
  'notes/backup.js',
  'notes/alarm.js',
  'notes/sticky.js',
  'files/xml-tree.js',
  'files/package.js',
  'files/budget.js',
  'files/reader.js',
  'files/formats.js',
  'files/open.js',
  'files/paginate.js',
  'files/print.js',
  'updates/updates.js',
];

// The sticky-note page (sticky.html): what a sticky-note window runs instead of the office page,
// taken from the list above in its join order, with every interface-language file, and its own start.
// No vendor library and no app: twenty windows reopened at start each load a few dozen kilobytes.
const STICKY_SCRIPTS = new Set([
  'kit/kit.js',
  'kit/icons.js',
  'kit/theme.js',
  'kit/image-head.js',
  'bridge/bridge.js',
  'bridge/files.js',
  'state/ready.js',
  'notes/store.js',
  'notes/icons.js',
  'notes/editor.js',
  'notes/sticky.js',
]);
const STICKY_START = 'notes/sticky-start.js';
// Opens the comment that carries the sticky-note page (base64) at the very end of the office page.
export const STICKY_MARK = '<!--dovira-sticky-page ';
const STICKY_STYLES = ['styles/base.css', 'styles/kit.css', 'styles/notes.css'];
// The sticky page's own files: every name they read must be in the sticky page.
const STICKY_OWN = ['notes/sticky.js', STICKY_START];

// Files that need no DOM: also written to node-engine.js so node's test runner can load them.
const NODE_ENGINE = [
  'docs/clean.js',
  'docs/geometry.js',
  'docs/text.js',
  'docs/docx-parts.js',
  'sheet/model.js',
  'sheet/coerce.js',
  'sheet/dates.js',
  'sheet/input.js',
  'sheet/format.js',
  'sheet/tokens.js',
  'sheet/parse.js',
  'sheet/eval.js',
  'sheet/refs.js',
  'sheet/fn-base.js',
  'sheet/fn-math.js',
  'sheet/fn-text.js',
  'sheet/fn-date.js',
  'sheet/fn-lookup.js',
  'sheet/sanitize.js',
];

// The reader worker's script (after the spreadsheet library): the readers that need no DOM, taken
// from the page's own files in their join order, and the worker's entry.
const WORKER_SCRIPTS = [
  'kit/kit.js',
  'kit/fonts.js',
  'kit/image-head.js',
  ...NODE_ENGINE.filter((f) => f.startsWith('sheet/')),
  'docs/geometry.js',
  'docs/text.js',
  'docs/read-common.js',
  'docs/docx-read.js',
  'docs/doc-read.js',
  'files/xml-tree.js',
  'files/package.js',
  'files/budget.js',
  'sheet/file-save.js',
  'sheet/file-open.js',
  'sheet/file-xls-mend.js',
  'sheet/file-layout.js',
  'sheet/file-xls.js',
  'sheet/file-ods.js',
  'slides/model.js',
  'slides/load.js',
  'slides/pptx-read.js',
  'files/read-worker.js',
];

// The engine files of the spreadsheet: they touch no DOM (checked by the build).
const NO_DOM = NODE_ENGINE.filter((f) => f.startsWith('sheet/'));

// Window built-ins that a top-level function must not hide.
const RESERVED = new Set(['print', 'open', 'close', 'find', 'status', 'alert', 'confirm', 'prompt',
  'stop', 'focus', 'blur', 'scroll', 'fetch', 'name', 'length', 'parent', 'top', 'self', 'event']);

const read = (p) => readFileSync(join(p.startsWith('node_modules/') ? root : here, p), 'utf8');

function topLevelNames(src, file) {
  let ast;
  try {
    ast = acorn.parse(src, { ecmaVersion: 'latest', sourceType: 'script' });
  } catch (e) {
    throw new Error(`${file}: ${e.message}`);
  }
  const names = [];
  const addPattern = (p) => {
    if (!p) return;
    if (p.type === 'Identifier') names.push({ name: p.name, kind: 'var' });
    else if (p.type === 'ObjectPattern') p.properties.forEach((q) => addPattern(q.value || q.argument));
    else if (p.type === 'ArrayPattern') p.elements.forEach(addPattern);
    else if (p.type === 'AssignmentPattern') addPattern(p.left);
    else if (p.type === 'RestElement') addPattern(p.argument);
  };
  for (const node of ast.body) {
    if (node.type === 'FunctionDeclaration') names.push({ name: node.id.name, kind: 'function' });
    else if (node.type === 'ClassDeclaration') names.push({ name: node.id.name, kind: 'class' });
    else if (node.type === 'VariableDeclaration') node.declarations.forEach((d) => addPattern(d.id));
  }
  return names;
}

export function checkScripts(files) {
  const seen = new Map();
  const errors = [];
  for (const { file, src } of files) {
    let names;
    try {
      names = topLevelNames(src, file);
    } catch (e) {
      errors.push(e.message);
      continue;
    }
    for (const { name, kind } of names) {
      if (seen.has(name)) errors.push(`${file}: top-level name "${name}" already declared in ${seen.get(name)}`);
      else seen.set(name, file);
      if (RESERVED.has(name)) errors.push(`${file}: top-level ${kind} "${name}" hides a window built-in`);
    }
    if (/<\/script/i.test(src)) errors.push(`${file}: contains "</script"`);
  }
  return errors;
}

// The browser's global names (written by tools/browser-globals.mjs).
const browserGlobals = () => new Set(read('browser-globals.txt').split('\n').map((l) => l.trim()).filter(Boolean));

// Names read but declared nowhere, and uses that run against the page's layers; prints which area
// uses which.
export function checkPageNames(files, opts = {}) {
  const { errors, uses } = checkNames(files, {
    browser: opts.browser || browserGlobals(),
    vendor: new Set(VENDOR_GLOBALS),
    noDom: new Set(opts.noDom || NO_DOM),
  });
  return { errors, report: usesReport(uses) };
}

// The page script files with their text, in join order.
export const pageFiles = () => SCRIPTS.map((file) => ({ file, src: read(file) }));

// The sticky-note page's script files with their text, in join order.
export const stickyFiles = () => pageFiles().filter(({ file }) => file.startsWith('i18n/') || STICKY_SCRIPTS.has(file))
  .concat([{ file: STICKY_START, src: read(STICKY_START) }]);

// The page's template filled with its styles and script; the shell installs a downloaded page only
// when it begins with exactly this declaration and names its own version.
function fillFrame(frame, styles, script) {
  const css = styles.map((f) => `/* ${f} */\n${read(f)}`).join('\n');
  // Both pages start with the same theme scripts, run before any style is read.
  const html = read(frame)
    .replace('<!--@THEME@-->\n', () => read('frame/theme.html'))
    .replace('/*@STYLES@*/', () => css)
    .replace('/*@SCRIPT@*/', () => script)
    .replaceAll('@VERSION@', CONTENT_VERSION);
  if (!html.startsWith('<!DOCTYPE html>') || !html.includes(`<meta name="dovira-version" content="${CONTENT_VERSION}">`)) {
    console.error(`page build failed: ${frame} must begin with "<!DOCTYPE html>" and carry its version`);
    process.exit(1);
  }
  return html;
}

// The sticky-note page's script, or the errors that keep it from being built.
function stickyScript(errors) {
  const files = stickyFiles();
  errors.push(...checkScripts(files).map((e) => 'sticky page: ' + e));
  const own = checkPageNames(files).errors.filter((e) => STICKY_OWN.some((f) => e.startsWith(f + ':')));
  errors.push(...own.map((e) => 'sticky page: ' + e));
  const script = files.map(({ file, src }) => `/* ${file} */\n${src}\n`).join('\n') + '\nPAGE_SCRIPT_DONE = true;\n';
  try {
    acorn.parse(script, { ecmaVersion: 'latest', sourceType: 'script' });
  } catch (e) {
    errors.push(`sticky page script: ${e.message}`);
  }
  return script;
}

function build() {
  const files = pageFiles();
  const errors = checkScripts(files);
  if (!errors.length) {
    const names = checkPageNames(files);
    errors.push(...names.errors);
    if (process.env.DOVIRA_AREAS !== '0') console.log('page areas (uses, names):\n' + names.report.replace(/^/gm, '  '));
  }
  const vendorSrc = (file) => {
    const src = read(file);
    if (/<\/script/i.test(src)) errors.push(`${file}: contains "</script"`);
    return src;
  };
  // Each waiting library sits in a script element the engine does not run, ahead of the page script.
  const libs = LAZY_VENDOR.map(([file]) => {
    const src = vendorSrc(file);
    try {
      acorn.parse(src, { ecmaVersion: 'latest', sourceType: 'script' });
    } catch (e) {
      errors.push(`${file}: ${e.message}`);
    }
    return `<script type="text/x-dovira-library" id="${vendorId(file)}">\n${src}\n</script>\n`;
  }).join('');
  const page = files.map(({ file, src }) => `/* ${file} */\n${src}\n`).join('\n') + '\nPAGE_SCRIPT_DONE = true;\n';
  const script = vendorRuntime() + 'var __DOVIRA_KEPT = __DOVIRA_VENDOR.keep();\n' + `/* ${VENDOR.split('/')[1]} */\n`
    + vendorSrc(VENDOR) + '\n;\n__DOVIRA_VENDOR.restore(__DOVIRA_KEPT);\n__DOVIRA_KEPT = null;\n' + page;
  try {
    acorn.parse(script, { ecmaVersion: 'latest', sourceType: 'script' });
  } catch (e) {
    errors.push(`joined script: ${e.message}`);
  }
  // The zip library comes along for an engine whose workers cannot inflate by themselves.
  const worker = `/* ${VENDOR.split('/')[1]} */\n${read(VENDOR)}\n;\n`
    + WORKER_SCRIPTS.map((file) => `/* ${file} */\n${read(file)}\n`).join('\n');
  try {
    acorn.parse(worker, { ecmaVersion: 'latest', sourceType: 'script' });
  } catch (e) {
    errors.push(`reader worker script: ${e.message}`);
  }
  if (/<\/script/i.test(worker)) errors.push('reader worker script: contains "</script"');
  const workerTag = `<script type="text/x-dovira-worker" id="reader-worker">\n${worker}\n</script>\n`;
  const sticky = stickyScript(errors);
  if (errors.length) {
    console.error('page build failed:\n  ' + errors.join('\n  '));
    process.exit(1);
  }
  const stickyHtml = fillFrame('frame/sticky.html', STICKY_STYLES, sticky);
  // The sticky-note page rides at the end of the office page, so a downloaded page brings its own
  // sticky page along: the shell serves that to sticky-note windows instead of the whole suite.
  const html = fillFrame('frame/index.html', STYLES, script).replace('<!--@LIBRARIES@-->\n', () => libs + workerTag)
    + STICKY_MARK + Buffer.from(stickyHtml).toString('base64') + '-->\n';
  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, 'index.html'), html);
  writeFileSync(join(outDir, 'sticky.html'), stickyHtml);
  writeFileSync(join(outDir, 'boot.html'), read('frame/boot.html'));
  writeFileSync(join(outDir, 'VERSION'), CONTENT_VERSION + '\n');
  const engine = NODE_ENGINE.map((file) => `/* ${file} */\n${read(file)}\n`).join('\n');
  writeFileSync(join(outDir, 'node-engine.js'), engine);
  writeFileSync(join(outDir, 'reader-worker.js'), worker);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) build();
