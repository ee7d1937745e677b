// The page build: the joined script is checked for the faults that joining files can bring in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkScripts, checkPageNames, pageFiles as PAGE_FILES } from '../../app/build.mjs';

test('join check refuses duplicate, hiding and unparsable top-level names', () => {
  const cases = [
    { files: [['a.js', 'function f(){}'], ['b.js', 'const g = 1;']], errors: 0 },
    { files: [['a.js', 'function f(){}'], ['b.js', 'let f = 2;']], errors: 1, match: /"f" already declared in a.js/ },
    { files: [['a.js', 'function print(){}']], errors: 1, match: /hides a window built-in/ },
    { files: [['a.js', 'function status(){}']], errors: 1, match: /"status"/ },
    { files: [['a.js', 'const { x, y: [z] } = o; var z2;'], ['b.js', 'var z = 1']], errors: 1, match: /"z"/ },
    { files: [['a.js', 'function ( {']], errors: 1, match: /a.js/ },
    { files: [['a.js', 'const s = "</script>";']], errors: 1, match: /<\/script/ },
    { files: [['a.js', 'function f(){ function print(){} }']], errors: 0 },
  ];
  for (const c of cases) {
    const errors = checkScripts(c.files.map(([file, src]) => ({ file, src })));
    assert.equal(errors.length, c.errors, JSON.stringify(c.files) + ' -> ' + errors.join('; '));
    if (c.match) assert.match(errors[0], c.match);
  }
});

test('name check refuses names declared nowhere and uses against the layers, and prints the area graph', () => {
  const browser = new Set(['document', 'window', 'getSelection', 'setTimeout', 'URL']);
  const cases = [
    // A name that no file declares, read inside a function that runs only when a menu opens.
    { files: [['docs/a.js', 'const DOC_LISTS = [];\nfunction menu() { return FMT_LISTS.map((x) => x); }']], match: /^docs\/a\.js:2: "FMT_LISTS" is declared by no page file/ },
    { files: [['docs/a.js', 'let n = missing + 1;']], match: /"missing"/ },
    { files: [['docs/a.js', 'function f() { [a, b] = [1, 2]; }']], errors: 2, match: /"a"/ },
    // Declared by another page file, the browser, a vendor library or under a typeof guard: fine.
    { files: [['kit/k.js', 'function esc(s) { return s; }'], ['docs/a.js', 'const x = esc(document.title);']] },
    { files: [['docs/a.js', 'const z = new JSZip(); const w = XLSX.utils;']] },
    { files: [['docs/a.js', 'function f() { if (typeof readDoc === "function") return readDoc(); }']] },
    // Local names in every kind of scope.
    { files: [['docs/a.js', `function f(a, { b, c: [d] = [] }, ...e) {
        const g = (h = a) => h + b + d + e.length + arguments.length;
        try { g(); } catch (err) { return err.message; }
        for (let i = 0; i < 3; i++) { var v = i; }
        for (const k of [1]) v += k;
        class C extends Array { m() { return C; } static s = 1; }
        const o = { key: 1, [v]: 2, short: null }; o.prop = o.key;
        lbl: for (;;) { break lbl; }
        switch (v) { case 1: { let w = 2; return w; } }
        return (function named() { return named; })() || hoisted();
        function hoisted() { return new C(); }
      }`]] },
    // The kit is the bottom layer.
    { files: [['kit/k.js', 'function esc() { return syncDoc(); }'], ['docs/a.js', 'function syncDoc() {}']], match: /kit\/k\.js:1: the kit uses "syncDoc" from docs\/a\.js/ },
    // Engine files touch no DOM, but may use the language and other page files.
    { files: [['sheet/model.js', 'function cur() { return document.title; }']], noDom: ['sheet/model.js'], match: /"document" is a browser global, but sheet\/model\.js is an engine file/ },
    { files: [['kit/k.js', 'function uid() {}'], ['sheet/model.js', 'const m = new Map(); const d = JSON.stringify(Math.max(1)); uid();']], noDom: ['sheet/model.js'] },
    { files: [['sheet/model.js', 'function f() { return window.x; }']], noDom: ['sheet/model.js'], match: /"window"/ },
  ];
  for (const c of cases) {
    const { errors } = checkPageNames(c.files.map(([file, src]) => ({ file, src })), { browser, noDom: c.noDom || [] });
    const want = c.errors ?? (c.match ? 1 : 0);
    assert.equal(errors.length, want, JSON.stringify(c.files) + ' -> ' + errors.join('; '));
    if (c.match) assert.match(errors[0], c.match);
  }
  const { report } = checkPageNames([
    { file: 'kit/k.js', src: 'function esc() {}\nconst $ = 1;' },
    { file: 'state/s.js', src: 'let S = {};' },
    { file: 'docs/a.js', src: 'function f() { return esc($, S); }' },
    { file: 'sheet/b.js', src: 'const x = () => esc(f());' },
  ], { browser });
  assert.equal(report, 'docs    uses kit (2), state (1)\nsheet   uses docs (1), kit (1)');
});

test('the page files pass the name check', () => {
  const { errors, report } = checkPageNames(PAGE_FILES());
  assert.deepEqual(errors, []);
  assert.match(report, /^docs +uses .*kit/m);
  assert.doesNotMatch(report, /^kit +uses/m);
});
