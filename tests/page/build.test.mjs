// The page build: the joined script is checked for the faults that joining files can bring in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkScripts } from '../../app/build.mjs';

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
