// What a page sends can never end the shell or steer it: wrong argument types for every command
// family, NUL bytes in percent-encoded paths and names, saves over links, texts that only look like
// JSON, and pages the shell must not show. Driven on the quiet asset /VERSION like channel.test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, readdirSync, statSync, symlinkSync, linkSync, mkdirSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, startSession, sleep, within } from './driver.mjs';

const QUIET = 'dovira://localhost/VERSION';
let s, docs, dataDir;

// A command with a raw body, in the session of the moment.
const invokeRaw = (command, bytes, headers) => s.invokeRaw(command, bytes, headers);

const ok = (value) => ({ ok: true, value });
const fail = (error) => ({ ok: false, error });
const alive = async () => assert.equal((await s.invoke('app_info')).value?.os, 'linux', 'the shell still answers');

before(async () => {
  let home, env;
  ({ home, env, dataDir } = freshHome());
  docs = join(home, 'Documents');
  s = await startSession({ env });
  await s.navigate(QUIET);
});

after(async () => {
  await within(s?.close(), 10000);
});

test('wrong argument types for every command family are answered, never fatal', async () => {
  const cases = [
    // Window operations and the opener.
    ['plugin:window|set_title', { title: 5 }, /^invalid args `title` for command `plugin:window\|set_title`: invalid type: integer `5`, expected a string$/],
    ['plugin:window|set_always_on_top', { on: 'yes' }, /^invalid args `on` .*expected a boolean$/],
    ['plugin:window|close_hook', { on: 'yes' }, /^invalid args `on` for command `plugin:window\|close_hook`: invalid type: string "yes", expected a boolean$/],
    ['plugin:window|close_hook', [1], /^invalid args `on` .*missing required key on$/],
    ['plugin:window|set_title', [1], /^invalid args `title` .*missing required key title$/],
    ['plugin:opener|open_url', { url: 5 }, /^invalid args `url` for command `plugin:opener\|open_url`: invalid type: integer `5`, expected a string$/],
    ['plugin:opener|open_url', [1], /^invalid args `url` .*missing required key url$/],
    ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, /^Alamat tidak diizinkan: file:\/\/\/etc\/passwd$/],
    // Application commands.
    ['claim', { ids: [1] }, /^invalid args `ids` .*invalid type: integer `1`, expected a string$/],
    ['claim', [1], /^invalid args `ids` .*missing required key ids$/],
    ['claim_owner', { id: null }, /^invalid args `id` .*invalid type: null, expected a string$/],
    ['focus_window', { label: {} }, /^invalid args `label` .*invalid type: map, expected a string$/],
    ['autostart_set', { on: 1 }, /^invalid args `on` .*expected a boolean$/],
    // Work state and settings.
    ['state_save', { data: 5 }, /^invalid args `data` .*expected a string$/],
    ['state_save', [1], /^invalid args `data` .*missing required key data$/],
    ['state_backup', { data: '{}', tag: ['x'] }, /^invalid args `tag` .*invalid type: sequence, expected a string$/],
    ['settings_save', { data: true }, /^invalid args `data` .*expected a string$/],
    // A byte-order mark is not JSON white space.
    ['state_save', { data: '\uFEFF{}' }, /^Data tidak valid$/],
    ['settings_save', { data: '\uFEFF{}' }, /^Data tidak valid$/],
    // Files.
    ['pick_open_file', { kind: 5, label: 'x' }, /^invalid args `kind` .*expected a string$/],
    ['read_open_file', { path: [] }, /^invalid args `path` .*expected a string$/],
    ['bind_path', { path: '/a', id: 7 }, /^invalid args `id` .*expected a string$/],
    ['save_file', true, /^Data berkas tidak terkirim$/],
    ['save_to', { 0: 'x' }, /^Data berkas tidak valid$/],
  ];
  for (const [command, args, expected] of cases) {
    const r = await s.invoke(command, args);
    assert.equal(r.ok, false, `${command} ${JSON.stringify(args)}`);
    assert.match(r.error, expected, `${command} ${JSON.stringify(args)}`);
  }
  await alive();
  assert.ok(!existsSync(join(dataDir, 'state.json')), 'nothing was stored');
});

test('a NUL in a decoded path or name is refused', async () => {
  const notes = join(docs, 'notes.txt');
  writeFileSync(notes, 'my notes');
  const enc = encodeURIComponent;
  assert.deepEqual(await invokeRaw('save_to', [1, 2], { 'x-path': enc(notes) + '%00.docx' }), fail('Lokasi berkas tidak valid'));
  assert.equal(readFileSync(notes, 'utf8'), 'my notes');
  // Refused before any dialog is shown (a dialog would hold this call open).
  assert.deepEqual(await invokeRaw('save_file', [1], { 'x-filename': 'notes.txt%00.docx' }), fail('Nama berkas tidak valid'));
  await alive();
});

test('refused save_to calls leave no folders behind', async () => {
  const enc = encodeURIComponent;
  for (const tail of ['x.docx/', 'x.docx/.', 'x.docx/..']) {
    assert.deepEqual(await invokeRaw('save_to', [1], { 'x-path': enc(docs + '/' + tail) }),
      fail('Lokasi berkas tidak valid'), tail);
  }
  assert.equal(existsSync(join(docs, 'x.docx')), false);
});

test('save_to through a symbolic link writes the target; through a hard link every name sees it', async () => {
  const enc = encodeURIComponent;
  mkdirSync(join(docs, 'nyata'));
  const real = join(docs, 'nyata', 'laporan.docx');
  writeFileSync(real, 'old');
  chmodSync(real, 0o640);
  const link = join(docs, 'tautan.docx');
  symlinkSync(join('nyata', 'laporan.docx'), link);
  assert.deepEqual(await invokeRaw('save_to', [65, 66], { 'x-path': enc(link) }), ok(link));
  assert.equal(readFileSync(real, 'utf8'), 'AB', 'the target holds the new content');
  assert.ok(statSync(link, { throwIfNoEntry: false }) && readdirSync(docs).includes('tautan.docx'));
  assert.equal(readFileSync(link, 'utf8'), 'AB');
  assert.equal(statSync(real).mode & 0o777, 0o640, 'mode kept');
  assert.deepEqual(readdirSync(join(docs, 'nyata')), ['laporan.docx'], 'no temporary file left');

  const first = join(docs, 'satu.xlsx');
  const second = join(docs, 'dua.xlsx');
  writeFileSync(first, 'old content of both names');
  linkSync(first, second);
  const ino = statSync(first).ino;
  assert.deepEqual(await invokeRaw('save_to', [67], { 'x-path': enc(first) }), ok(first));
  assert.equal(readFileSync(second, 'utf8'), 'C', 'the other name sees the new content');
  assert.equal(statSync(first).ino, ino);
  assert.equal(statSync(first).nlink, 2);
  assert.equal(readdirSync(docs).filter((n) => n.endsWith('.tmp')).length, 0);
});

test('page assets carry their content type; a top-level blob: page never loads', async () => {
  const types = await s.execAsync(`
    const out = {};
    for (const p of ['/index.html', '/boot.html', '/VERSION']) out[p] = (await fetch(p)).headers.get('content-type');
    return out;`);
  assert.deepEqual(types, { '/index.html': 'text/html; charset=utf-8', '/boot.html': 'text/html; charset=utf-8', '/VERSION': 'text/plain; charset=utf-8' });
  await s.exec(`const url = URL.createObjectURL(new Blob(['<title>blob</title><p>x</p>'], { type: 'text/html' }));
    setTimeout(() => { location.href = url; }, 50); return true;`);
  await sleep(1500);
  assert.equal(await s.currentUrl(), QUIET);
  assert.equal(await s.exec('return document.title'), '', 'the page before it is back');
  await alive();
});
