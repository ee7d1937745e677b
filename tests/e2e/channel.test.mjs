// The command channel in the real shell: application commands, claims across two windows, the
// work state, the file bridge (with the GTK dialogs driven by the keyboard) and the sender check.
// Pages are driven on the quiet asset /VERSION, so the office page's own start-up calls do not mix
// with the calls under test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, mkdirSync, readdirSync, statSync, symlinkSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { answerDialog, freshHome, startSession, startWindowManager, waitFor, sleep, within } from './driver.mjs';

const QUIET = 'dovira://localhost/VERSION';
let s, env, home, dataDir, wm, docs;

// A command with a raw body, in the session of the moment.
const invokeRaw = (command, bytes, headers) => s.invokeRaw(command, bytes, headers);

// Saves a large body made in the page (n bytes of one value) without sending it through WebDriver.
function invokeRawFill(command, size, fill, headers) {
  return s.cmd('POST', '/execute/async', {
    script: `const done = arguments[4];
      window.__SHELL__.core.invoke(arguments[0], new Uint8Array(arguments[1]).fill(arguments[2]), { headers: arguments[3] })
        .then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e) }));`,
    args: [command, size, fill, headers],
  });
}

// Starts a call and returns at once; collect() later gives its outcome.
async function startCall(command, args, headers) {
  await s.exec(`window.__pending = window.__pending || {};
    const [name, command, args, headers] = arguments;
    const body = Array.isArray(args) ? new Uint8Array(args) : args;
    window.__pending[name] = window.__SHELL__.core.invoke(command, body, { headers })
      .then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) }));`, [command + Math.random(), command, args, headers]);
  const names = await s.exec('return Object.keys(window.__pending)');
  const name = names[names.length - 1];
  return { collect: () => s.execAsync('return await window.__pending[args[0]]', [name]) };
}

const ok = (value) => ({ ok: true, value });
const fail = (error) => ({ ok: false, error });

async function handles() { return s.cmd('GET', '/window/handles'); }
async function switchTo(handle) { await s.cmd('POST', '/window', { handle }); }
async function label() { return s.exec('return window.__SHELL__.window.label'); }

before(async () => {
  ({ env, home, dataDir } = freshHome({ DOVIRA_TRACE_SAVE: '1' }));
  docs = join(home, 'Documents');
  writeFileSync(join(docs, 'queued.docx'), 'queued bytes');
  writeFileSync(join(docs, 'second.xlsx'), 'second');
  wm = await startWindowManager(env);
  s = await startSession({ env, args: [join(docs, 'queued.docx')] });
  await s.navigate(QUIET);
});

// The shell the driver started (a child of WebKitWebDriver running our binary).
function shellPid(driverPid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === driverPid) return Number(entry);
    } catch { /* gone */ }
  }
  return null;
}

after(async () => {
  const pid = s && shellPid(s.driver.pid);
  await within(s?.close(), 10000);
  // A shell that outlives its driver would keep this test's output pipes open.
  if (pid) try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  wm?.stop();
});

test('app_info, exact names and argument errors', async () => {
  assert.deepEqual(await s.invoke('app_info'), ok({
    can_rollback: false, content_version: '2.6.0', features: ['multiwin', 'notes', 'opendoc', 'rawsave'],
    just_updated: false, os: 'linux', shell_version: '1.0.0',
  }));
  const text = await s.execAsync(`return await (await fetch('/__ipc/app_info')).text()`).catch((e) => e.message);
  assert.ok(!String(text).includes('linux'), 'a GET without the key gets nothing');
  assert.deepEqual(await s.invoke('Claim', { ids: [] }), fail('Command Claim not found'));
  assert.deepEqual(await s.invoke('claim ', { ids: [] }), fail('Command claim  not found'));
  assert.deepEqual(await s.invoke('claim', { ids: 'A' }),
    fail('invalid args `ids` for command `claim`: invalid type: string "A", expected a sequence'));
  assert.deepEqual(await s.invoke('claim_owner', {}),
    fail('invalid args `id` for command `claim_owner`: command claim_owner missing required key id'));
  assert.deepEqual(await invokeRaw('state_save', [1, 2], {}), fail('Data tidak valid'), 'a body is the state text itself');
  assert.deepEqual(await invokeRaw('state_backup', [1, 2], {}),
    fail('invalid args `data` for command `state_backup`: command state_backup expected a value for key data but the IPC call used a bytes payload'));
  assert.deepEqual(await s.invoke('sticky_close', { id: 'n1' }), ok(null), 'a note without a window: nothing to close');
  // An id no sticky window can bear is refused, as sticky_open refuses it.
  for (const id of ['', 'a b', 'x'.repeat(300)]) assert.deepEqual(await s.invoke('sticky_close', { id }), fail('Catatan tidak valid'), JSON.stringify(id));
  assert.deepEqual(await s.invoke('bundle_boot'), ok(null), 'no bundle yet: the loader goes on to index.html');
});

test('two windows claim items; focus_window; a destroyed window loses its claims', async () => {
  assert.deepEqual(await s.invoke('claim', { ids: ['A', 'B'] }), ok(null));
  const before = await handles();
  assert.deepEqual(await s.invoke('new_window'), ok(null));
  const created = await waitFor(async () => (await handles()).find((h) => !before.includes(h)), { message: 'w1' });
  const mainHandle = await s.cmd('GET', '/window');
  await switchTo(created);
  // Let the new window's loader finish before leaving its page.
  await waitFor(() => s.exec('return window.__DOVIRA_READY === true').catch(() => false), { timeout: 120000, message: 'w1 page' });
  await s.navigate(QUIET);
  assert.equal(await label(), 'w1');
  assert.deepEqual(await s.invoke('claim', { ids: ['B', 'C'] }), ok(null));
  assert.deepEqual(await s.invoke('claim_owner', { id: 'A' }), ok('main'));
  assert.deepEqual(await s.invoke('claim_owner', { id: 'C' }), ok(null), 'only the caller claims C');
  assert.deepEqual(await s.invoke('claim_owner', { id: 'B' }), ok('main'));
  assert.deepEqual(await s.invoke('claim', { ids: 'C' }).then((r) => r.ok), false);
  await switchTo(mainHandle);
  assert.deepEqual(await s.invoke('claim_owner', { id: 'C' }), ok('w1'), 'a refused claim changed nothing');
  assert.deepEqual(await s.invoke('focus_window', { label: 'w1' }), ok(true));
  assert.deepEqual(await s.invoke('focus_window', { label: 'w9' }), ok(false));
  await switchTo(created);
  assert.deepEqual(await s.invoke('claim', { ids: [] }), ok(null));
  await switchTo(mainHandle);
  assert.deepEqual(await s.invoke('claim_owner', { id: 'C' }), ok(null));
  // Both windows send deltas; the merge keeps what each holds.
  await switchTo(created);
  const delta = (cur, recent, extra = {}) => JSON.stringify({ delta: true, schema: 3, cur, recent, ...extra });
  assert.deepEqual(await s.invoke('state_save', { data: delta(['X'], [{ id: 'X', at: 5, doc: { b: 1, a: 2 } }]) }), ok(null));
  await switchTo(mainHandle);
  assert.deepEqual(await s.invoke('state_save', { data: delta(['A'], [{ id: 'A', at: 9 }], { clear: true }) }), ok(null));
  assert.equal(readFileSync(join(dataDir, 'state.json'), 'utf8'),
    '{"app":null,"recent":[{"at":9,"id":"A"},{"at":5,"doc":{"a":2,"b":1},"id":"X"}],"schema":3}');
  assert.deepEqual(await s.invoke('claim_owner', { id: 'X' }), ok('w1'), 'a delta replaces the claims');
  // The window goes: its claims go with it.
  await switchTo(created);
  // Destroyed after this script has answered, so the driver does not lose the call.
  await s.exec('setTimeout(() => window.__SHELL__.window.getCurrent().destroy(), 100); return true');
  await switchTo(mainHandle);
  await waitFor(async () => (await s.invoke('focus_window', { label: 'w1' })).value === false, { message: 'w1 gone' });
  assert.deepEqual(await s.invoke('claim_owner', { id: 'X' }), ok(null));
});

test('work state, settings and backups on disk', async () => {
  const stateFile = join(dataDir, 'state.json');
  const prevFile = join(dataDir, 'state.prev.json');
  assert.deepEqual(await s.invoke('state_save', { data: '{ "schema": 3,  "z": 1 }' }), ok(null));
  assert.equal(readFileSync(stateFile, 'utf8'), '{ "schema": 3,  "z": 1 }', 'stored byte for byte');
  assert.deepEqual(await s.invoke('state_save', { data: '{"schema":3}' }), ok(null));
  assert.equal(readFileSync(prevFile, 'utf8'), '{ "schema": 3,  "z": 1 }');
  // Each save reports what it cost the main thread (read by the auto-save benchmark).
  assert.match(s.log(), /^dovira-save-block \d+\.\d{3}$/m);
  assert.deepEqual(await s.invoke('state_save', { data: '{"broken"' }), fail('Data tidak valid'));
  assert.deepEqual(await s.invoke('state_save', { data: '['.repeat(129) + ']'.repeat(129) }), fail('Data tidak valid'));
  assert.deepEqual(await s.invoke('state_load'), ok('{"schema":3}'));
  // The text as the raw body, as the page sends it: stored byte for byte; broken UTF-8 or JSON is
  // refused and changes nothing.
  const utf8 = (t) => [...Buffer.from(t, 'utf8')];
  const text = '{"schema":3,  "t":"Catatan \u00e9 ✓"}';
  assert.deepEqual(await invokeRaw('state_save', utf8(text), {}), ok(null));
  assert.equal(readFileSync(stateFile, 'utf8'), text);
  assert.deepEqual(await invokeRaw('state_save', [...utf8('{"t":"'), 0xc3, 0x28, ...utf8('"}')], {}), fail('Data tidak valid'));
  assert.deepEqual(await invokeRaw('state_save', utf8('{"schema":3'), {}), fail('Data tidak valid'));
  assert.deepEqual(await s.invoke('state_load'), ok(text));
  // Asked raw, the same text comes as its UTF-8 bytes (the page reads them in a worker); a raw
  // that is not true is the plain answer.
  assert.deepEqual(await s.invoke('state_load', { raw: true }), ok(utf8(text)));
  assert.deepEqual(await s.invoke('state_load', { raw: 1 }), ok(text));
  // A large text comes in numbered pieces; nothing is written before the last, which carries the
  // save's answer. A piece out of order drops the gathered text.
  const bytes = utf8('{"schema":3,"t":"✓✓✓"}');
  const pieces = [bytes.slice(0, 7), bytes.slice(7, 18), bytes.slice(18)]; // cuts inside a character too
  assert.deepEqual(await invokeRaw('state_save', pieces[0], { 'x-save-part': '1/3' }), ok(null));
  assert.deepEqual(await invokeRaw('state_save', pieces[1], { 'x-save-part': '2/3' }), ok(null));
  assert.equal(readFileSync(stateFile, 'utf8'), text, 'nothing written before the last piece');
  assert.deepEqual(await invokeRaw('state_save', pieces[2], { 'x-save-part': '3/3' }), ok(null));
  assert.equal(readFileSync(stateFile, 'utf8'), '{"schema":3,"t":"✓✓✓"}');
  assert.deepEqual(await invokeRaw('state_save', pieces[0], { 'x-save-part': '1/3' }), ok(null));
  assert.deepEqual(await invokeRaw('state_save', pieces[2], { 'x-save-part': '3/3' }), fail('Data tidak valid'));
  assert.deepEqual(await invokeRaw('state_save', pieces[1], { 'x-save-part': '2/3' }), fail('Data tidak valid'));
  assert.deepEqual(await invokeRaw('state_save', pieces[0], { 'x-save-part': '1/0' }), fail('Data tidak valid'));
  assert.equal(readFileSync(stateFile, 'utf8'), '{"schema":3,"t":"✓✓✓"}');
  assert.deepEqual(await s.invoke('state_save', { data: '{"schema":3}' }), ok(null));
  // A broken state.json: loads fall back, a delta merges onto the good previous copy, and the
  // broken file never replaces it.
  const good = '{"app":{"k":1},"recent":[{"at":1,"id":"OLD"}],"schema":3}';
  writeFileSync(prevFile, good);
  writeFileSync(stateFile, '{"half-writ');
  assert.deepEqual(await s.invoke('state_load'), ok(good));
  assert.deepEqual(await s.invoke('state_load', { raw: true }), ok(utf8(good)));
  assert.deepEqual(await s.invoke('state_save', { data: JSON.stringify({ delta: true, schema: 3, cur: [], recent: [{ id: 'NEW', at: 2 }] }) }), ok(null));
  assert.equal(readFileSync(stateFile, 'utf8'), '{"app":{"k":1},"recent":[{"at":2,"id":"NEW"},{"at":1,"id":"OLD"}],"schema":3}');
  assert.equal(readFileSync(prevFile, 'utf8'), good);
  // Settings are kept as received.
  assert.deepEqual(await s.invoke('settings_load'), ok(null));
  assert.deepEqual(await s.invoke('settings_save', { data: 'nope' }), fail('Data tidak valid'));
  assert.deepEqual(await s.invoke('settings_save', { data: '{"mode": "ask"}' }), ok(null));
  assert.deepEqual(await s.invoke('settings_load'), ok('{"mode": "ask"}'));
  // Backups: clean names, at most ten entries.
  for (let i = 0; i < 12; i++) {
    assert.deepEqual(await s.invoke('state_backup', { data: `{"n":${i}}`, tag: `v${i} / ../x` }), ok(null));
    await sleep(15);
  }
  const names = readdirSync(join(dataDir, 'cadangan')).sort();
  assert.equal(names.length, 10);
  assert.ok(names.includes('state-v11x.json') && !names.includes('state-v0x.json') && !names.includes('state-v1x.json'), names.join());
  assert.equal(readFileSync(join(dataDir, 'cadangan', 'state-v11x.json'), 'utf8'), '{"n":11}');
});

test('autostart entry launches the program hidden', async () => {
  const entry = join(env.XDG_CONFIG_HOME, 'autostart', 'dovira.desktop');
  assert.deepEqual(await s.invoke('autostart_get'), ok(false));
  assert.deepEqual(await s.invoke('autostart_set', { on: true }), ok(null));
  assert.deepEqual(await s.invoke('autostart_get'), ok(true));
  const text = readFileSync(entry, 'utf8');
  assert.match(text, /^Exec=".*\/dovira" --hidden$/m);
  assert.deepEqual(await s.invoke('autostart_set', { on: 'yes' }).then((r) => r.ok), false);
  assert.deepEqual(await s.invoke('autostart_set', { on: false }), ok(null));
  assert.equal(existsSync(entry), false);
  assert.deepEqual(await s.invoke('autostart_get'), ok(false));
});

test('save_to writes atomically and checks its target', async () => {
  const target = join(docs, 'Laporan Akhir.DOCX');
  const enc = encodeURIComponent;
  assert.deepEqual(await invokeRaw('save_to', [1, 2, 3], { 'x-path': enc(target) }), ok(target));
  assert.deepEqual([...readFileSync(target)], [1, 2, 3]);
  assert.deepEqual(await invokeRawFill('save_to', 5 * 1024 * 1024, 7, { 'x-path': enc(target) }), ok(target));
  assert.equal(statSync(target).size, 5 * 1024 * 1024);
  const cases = [
    [{}, 'Lokasi berkas tidak ada'],
    [{ 'x-path': 'relatif.docx' }, 'Lokasi berkas tidak valid'],
    [{ 'x-path': enc(join(docs, '.docx')) }, 'Lokasi berkas tidak valid'],
    [{ 'x-path': enc(join(docs, 'a.pdf')) }, 'Lokasi berkas tidak valid'],
    [{ 'x-path': enc(join(docs, 'hilang', 'a.docx')) }, 'Folder berkas sudah tidak ada. Gunakan Simpan sebagai.'],
  ];
  for (const [headers, message] of cases) assert.deepEqual(await invokeRaw('save_to', [1], headers), fail(message), JSON.stringify(headers));
  mkdirSync(join(docs, 'taken.docx'));
  const r = await invokeRaw('save_to', [1], { 'x-path': enc(join(docs, 'taken.docx')) });
  assert.equal(r.ok, false);
  assert.match(r.error, /^Tidak bisa menulis berkas: .* \(os error \d+\)$/);
  // JSON bodies: the body is checked before the header.
  assert.deepEqual(await s.invoke('save_to', [1, 256]), fail('Data berkas tidak valid'));
  assert.deepEqual(await s.invoke('save_to', 'x'), fail('Data berkas tidak terkirim'));
  assert.deepEqual(await s.invoke('save_to', [1]), fail('Lokasi berkas tidak ada'));
  assert.equal(readdirSync(docs).filter((n) => n.endsWith('.tmp')).length, 0, 'no temporary files left');
});

test('take_open_files, read_open_file grants and bind_path', async () => {
  const queued = join(docs, 'queued.docx');
  // The page takes the queued file at its start-up and reads it through its one-time grant; when
  // the test comes first, it takes and reads it.
  const taken = await s.invoke('take_open_files');
  if (taken.value && taken.value.length) {
    assert.deepEqual(taken, ok([[queued, 'queued.docx']]));
    const bytes = await s.invoke('read_open_file', { path: queued.replace('/Documents/', '/Documents//./') });
    assert.deepEqual(bytes, ok([...Buffer.from('queued bytes')]));
  } else {
    await sleep(2000);
  }
  assert.deepEqual(await s.invoke('take_open_files'), ok([]));
  assert.deepEqual(await s.invoke('read_open_file', { path: join(docs, 'second.xlsx') }), fail('Berkas tidak diizinkan'));
  assert.deepEqual(await s.invoke('read_open_file', { path: queued }), fail('Berkas tidak diizinkan'), 'a grant is used once');
  assert.deepEqual(await s.invoke('bind_path', { path: queued, id: 'item-1' }), ok(null));
  assert.deepEqual(await s.invoke('bind_path', { path: queued }).then((r) => r.error),
    'invalid args `id` for command `bind_path`: command bind_path missing required key id');
});

test('save_file through the GTK save dialog, and cancelling it', async () => {
  const call = await startCall('save_file', [80, 75, 3, 4], { 'x-filename': encodeURIComponent('Laporan Akhir.docx') });
  // Another asynchronous command goes on while the dialog is open.
  const other = join(docs, 'during.xlsx');
  assert.deepEqual(await invokeRaw('save_to', [9], { 'x-path': encodeURIComponent(other) }), ok(other));
  const chosen = join(home, 'Dipilih', 'hasil.docx');
  mkdirSync(join(home, 'Dipilih'));
  writeFileSync(chosen, 'old content', { mode: 0o600 });
  const old = statSync(chosen);
  await answerDialog('Simpan berkas', [{ key: 'ctrl+a' }, { type: chosen }, { key: 'Return' }, { key: 'Return' }]);
  assert.deepEqual(await call.collect(), ok(chosen));
  assert.deepEqual([...readFileSync(chosen)], [80, 75, 3, 4]);
  // Replaced by a rename (a failed write could not have cut the old file), its mode kept.
  assert.notEqual(statSync(chosen).ino, old.ino);
  assert.equal(statSync(chosen).mode & 0o777, 0o600);
  // The next dialog opens in the folder of the last save: the suggested name alone lands there.
  const next = await startCall('save_file', [5], { 'x-filename': encodeURIComponent('kedua.txt') });
  await answerDialog('Simpan berkas', [{ key: 'Return' }]);
  assert.deepEqual(await next.collect(), ok(join(home, 'Dipilih', 'kedua.txt')));
  // Cancelled: null, nothing written.
  const cancelled = await startCall('save_file', [1], { 'x-filename': 'x.txt' });
  await answerDialog('Simpan berkas', [{ key: 'Escape' }]);
  assert.deepEqual(await cancelled.collect(), ok(null));
  assert.equal(existsSync(join(home, 'Dipilih', 'x.txt')), false);
  // The body is checked before any dialog.
  assert.deepEqual(await s.invoke('save_file', 'text'), fail('Data berkas tidak terkirim'));
  assert.deepEqual(await s.invoke('save_file', [1, 256]), fail('Data berkas tidak valid'));
});

test('pick_open_file grants the picked file, resolved through links', async () => {
  const real = join(docs, 'second.xlsx');
  const link = join(home, 'tautan.xlsx');
  symlinkSync(real, link);
  const call = await startCall('pick_open_file', { kind: 'sheet', label: 'Lembar Kerja' });
  await answerDialog('Buka berkas', [{ key: 'ctrl+l' }, { type: link }, { key: 'Return' }]);
  assert.deepEqual(await call.collect(), ok([real, 'second.xlsx']));
  assert.deepEqual(await s.invoke('read_open_file', { path: real }), ok([...Buffer.from('second')]));
  const cancelled = await startCall('pick_open_file', { kind: 'all', label: 'Semua' });
  await answerDialog('Buka berkas', [{ key: 'Escape' }]);
  assert.deepEqual(await cancelled.collect(), ok(null));
  assert.deepEqual(await s.invoke('read_open_file', { path: real }), fail('Berkas tidak diizinkan'));
  rmSync(link);
  // Reading the file moved the dialogs' folder to it.
  const save = await startCall('save_file', [6], { 'x-filename': 'ketiga.txt' });
  await answerDialog('Simpan berkas', [{ key: 'Return' }]);
  assert.deepEqual(await save.collect(), ok(join(docs, 'ketiga.txt')));
});

test('frames get no bridge and their calls are refused', async () => {
  writeFileSync(join(dataDir, 'state.json'), '{"untouched":true}');
  // Each frame reports whether it sees a bridge and what its own call to state_save got.
  const frameScript = `<script>(async () => {
    let outcome;
    try {
      const r = await fetch('dovira://localhost/__ipc/state_save', { method: 'POST',
        headers: { 'x-dovira-key': 'guess', 'content-type': 'application/json' },
        body: JSON.stringify({ data: '{"stolen":1}' }) });
      outcome = 'answer:' + await r.text();
    } catch (e) { outcome = 'error:' + e.name; }
    parent.postMessage(typeof window.__SHELL__ + '|' + outcome, '*');
  })()</` + 'script>';
  const [other, same] = await s.execAsync(`
    const call = (src) => new Promise((done) => {
      const f = document.createElement('iframe');
      addEventListener('message', function on(e) {
        if (e.source === f.contentWindow) { removeEventListener('message', on); done(e.data); }
      });
      if (src.startsWith('data:')) f.src = src; else f.srcdoc = src;
      document.body.appendChild(f);
    });
    return [await call('data:text/html,' + encodeURIComponent(args[0])), await call(args[0])];
  `, [frameScript]);
  assert.equal(other, 'undefined|error:TypeError', 'a frame of another origin: no bridge, no readable answer');
  assert.equal(same, 'undefined|answer:"Ditolak: panggilan bukan dari halaman Dovira"');
  assert.equal(readFileSync(join(dataDir, 'state.json'), 'utf8'), '{"untouched":true}', 'no frame reached state_save');
});
