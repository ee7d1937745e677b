// Content updates end to end: build/dovira-test against a local HTTPS server with its own
// certificate authority. Every attack is refused with nothing installed and nothing booted; a good
// bundle installs, boots on trial through the loader and is confirmed by its page; a bundle whose
// page never gets ready is rolled back; the release executable ignores the test variables.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { freshHome, startSession, waitFor, ROOT, TEST_BINARY, BINARY } from './driver.mjs';
import { startUpdateServer, ed25519, sha256, pageOf } from './update-server.mjs';
import { WebKitPage } from './webkit-page.mjs';

const NETWORK = 'Tidak bisa terhubung ke server. Periksa koneksi internet Anda.';
const BUILT = readFileSync(join(ROOT, 'build', 'app', 'index.html'), 'utf8');

let srv, s, home;
before(async () => {
  srv = await startUpdateServer();
  home = freshHome(srv.env({ DOVIRA_TEST_UPDATER_PUBKEY: Buffer.from(srv.shellKey()).toString('base64') }));
  s = await startSession({ env: home.env, binary: TEST_BINARY });
  await s.navigate('dovira://localhost/boot.html');
  await s.waitReady();
  await s.cmd('POST', '/timeouts', { script: 120000 });
});
after(async () => {
  await s?.close();
  srv?.close();
});

const bundles = () => join(home.dataDir, 'bundles');
const installed = () => (existsSync(bundles()) ? readdirSync(bundles()).filter((f) => f.endsWith('.html')) : []);
const fail = (error) => ({ ok: false, error });
const NOT_NEWER = 'Versi pembaruan tidak lebih baru dari yang terpasang';

// "Cek sekarang" in the update settings of the "⋯" menu; answers the toast that ends the check.
async function checkNow(session) {
  const page = new WebKitPage(session);
  // Every text the toast shows is kept: a short toast may come and go between two looks.
  await session.exec(`const t = document.getElementById('toast'); t.textContent = ''; window.__toasts = [];
    new MutationObserver(() => { if (t.textContent) window.__toasts.push(t.textContent); })
      .observe(t, { childList: true, characterData: true, subtree: true }); return true`);
  await page.click('#bMore');
  await page.waitForSelector('.menu .mi');
  await page.evaluate(() => [...document.querySelectorAll('.menu .mi')].find((b) => /Pengaturan pembaruan/.test(b.textContent)).click());
  await page.waitForSelector('#uNow');
  await page.click('#uNow');
  return waitFor(() => session.exec('return window.__toasts[0] || document.querySelector(".dlg .upd") && "prompt"')
    .catch(() => ''), { message: 'the check ends' });
}

test('attacks on the download are refused with nothing installed and nothing booted', async () => {
  const v = '2.7.0';
  const good = pageOf(BUILT, v);
  const wrongKey = ed25519();
  const chunked = (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    const block = Buffer.alloc(1 << 20, 0x61);
    let sent = 0;
    const more = () => {
      while (sent < 70) {
        sent++;
        if (!res.write(block)) { res.once('drain', more); return; }
      }
      res.end();
    };
    res.on('error', () => {});
    more();
  };
  const cases = [
    { name: 'bad signature', set: () => srv.offer(v, good, { extra: { sig: srv.bundleKey.sign('other bytes') } }), error: 'Tanda tangan pembaruan tidak sah' },
    { name: 'wrong key', set: () => srv.offer(v, good, { key: wrongKey }), error: 'Tanda tangan pembaruan tidak sah' },
    { name: 'wrong hash', set: () => srv.offer(v, good, { extra: { sha256: sha256('x') } }), error: 'Berkas pembaruan rusak saat diunduh' },
    { name: 'older version (a replayed manifest)', version: '2.5.0', set: () => srv.offer('2.5.0', pageOf(BUILT, '2.5.0')), error: 'Versi pembaruan tidak lebih baru dari yang terpasang' },
    { name: 'equal version', version: '2.6.0', set: () => srv.offer('2.6.0', pageOf(BUILT, '2.6.0')), error: 'Versi pembaruan tidak lebih baru dari yang terpasang' },
    { name: 'an older signed page relabelled as newer', version: '2.9.0', set: () => srv.offer('2.9.0', pageOf(BUILT, '2.5.0')), error: 'Isi pembaruan tidak dikenal' },
    { name: 'no page declaration', set: () => srv.offer(v, Buffer.from('<!doctype html>' + good.toString().slice(15))), error: 'Isi pembaruan tidak dikenal' },
    { name: 'https to http redirect', set: () => { srv.offer(v, good); srv.redirect('main', `/b/${v}.html`, srv.url('plain', '/b.html')); srv.serve('plain', '/b.html', good); }, error: NETWORK, plainUnused: true },
    { name: '11 redirects', set: () => {
      srv.offer(v, good, { path: '/r/0' });
      for (let i = 1; i <= 11; i++) srv.redirect('main', `/r/${i}`, srv.url('main', `/r/${i - 1}`));
      srv.manifest({ version: v, url: srv.url('main', '/r/11'), sha256: sha256(good), sig: srv.bundleKey.sign(good) });
    }, error: NETWORK },
    { name: 'oversized chunked body', set: () => { srv.offer(v, good); srv.serve('main', `/b/${v}.html`, chunked); }, error: 'Berkas pembaruan terlalu besar' },
    { name: 'announced size over the cap', set: () => { srv.offer(v, good); srv.serve('main', `/b/${v}.html`, (req, res) => { res.writeHead(200, { 'content-length': String(64 * 1048576 + 1) }); res.write('<!DOCTYPE html>'); }); }, error: 'Berkas pembaruan terlalu besar' },
    { name: 'version with "/"', version: '2.7.0/../../x', set: () => srv.manifest({ version: '2.7.0/../../x', url: srv.url('main', '/b'), sha256: sha256(good), sig: 'x' }), error: 'Manifest pembaruan tidak dikenal' },
    { name: 'version with ".."', version: '2.7..0', set: () => srv.manifest({ version: '2.7..0', url: srv.url('main', '/b'), sha256: sha256(good), sig: 'x' }), error: 'Manifest pembaruan tidak dikenal' },
    { name: 'non-https URL', set: () => { srv.serve('plain', '/b.html', good); srv.manifest({ version: v, url: srv.url('plain', '/b.html'), sha256: sha256(good), sig: srv.bundleKey.sign(good) }); }, error: 'Alamat pembaruan harus memakai https', plainUnused: true },
    { name: 'malformed manifest', set: () => srv.manifest('{"version":"2.7.0",'), error: 'Manifest pembaruan tidak dikenal' },
    { name: 'duplicate-key manifest', set: () => srv.manifest(`{"version":"2.7.0","url":"${srv.url('main', '/b/2.7.0.html')}","sha256":"${sha256(good)}","sig":"${srv.bundleKey.sign(good)}","sha256":"${sha256(good)}"}`), error: 'Manifest pembaruan tidak dikenal' },
    { name: 'certificate from an uncarried authority', set: () => { srv.serve('stranger', '/b.html', good); srv.manifest({ version: v, url: srv.url('stranger', '/b.html'), sha256: sha256(good), sig: srv.bundleKey.sign(good) }); }, error: NETWORK },
    { name: 'manifest answered 404', set: () => {}, error: 'Server pembaruan menjawab 404 Not Found' },
  ];
  for (const c of cases) {
    srv.reset();
    c.set();
    const from = srv.hits.length;
    const r = await s.invoke('update_download', { version: c.version || v, beta: false });
    assert.deepEqual(r, fail(c.error), c.name);
    assert.deepEqual(installed(), [], c.name + ': nothing installed');
    assert.deepEqual(await s.invoke('bundle_boot'), { ok: true, value: null }, c.name + ': nothing booted');
    if (c.plainUnused) assert.equal(srv.hits.slice(from).filter((h) => h.server === 'plain').length, 0, c.name + ': no plain request');
  }
  // The check does not offer what the download refuses, and tells a failed content check apart.
  srv.reset();
  srv.offer('2.5.0', pageOf(BUILT, '2.5.0'));
  assert.deepEqual(await s.invoke('update_check', { beta: false }), { ok: true, value: { content: null, shell: null } });
  srv.reset();
  const failed = await s.invoke('update_check', { beta: false });
  assert.deepEqual(failed, { ok: true, value: { content: null, content_error: 'Server pembaruan menjawab 404 Not Found', shell: null } });
});

test('a good bundle installs, boots on trial through the loader and is confirmed by its page', async () => {
  srv.reset();
  const v = '2.7.0';
  // Through a chain of 10 redirects, the most allowed.
  const bytes = pageOf(BUILT, v);
  srv.offer(v, bytes, { path: '/r/0', extra: { notes: 'Baru', rollout: 100 } });
  for (let i = 1; i <= 10; i++) srv.redirect('main', `/r/${i}`, srv.url('main', `/r/${i - 1}`));
  srv.manifest({ version: v, url: srv.url('main', '/r/10'), sha256: sha256(bytes).toUpperCase(), sig: srv.bundleKey.sign(bytes), size: bytes.length, notes: 'Baru' });
  assert.deepEqual(await s.invoke('update_check', { beta: true }), { ok: true, value: { content: null, content_error: 'Server pembaruan menjawab 404 Not Found', shell: null } }, 'the beta channel has its own manifest');
  assert.deepEqual(await s.invoke('update_check', { beta: false }),
    { ok: true, value: { content: { critical: false, notes: 'Baru', size: bytes.length, version: v }, shell: null } });
  assert.ok(srv.hits.some((h) => h.url === '/update/content-stable.json' && h.ua === 'Dovira/1.0.0'));
  assert.deepEqual(await s.invoke('update_download', { version: '2.7.1', beta: false }), fail('Versi pembaruan sudah berganti, coba periksa lagi'));
  assert.deepEqual(await s.invoke('update_download', { version: v, beta: false }), { ok: true, value: null });
  assert.deepEqual(installed(), ['2.7.0.html']);
  const state = JSON.parse(readFileSync(join(bundles(), 'state.json'), 'utf8'));
  assert.equal(state.active, v);
  assert.equal(state.trial, true);
  // This page loaded before the install: it cannot confirm a bundle that never ran.
  assert.deepEqual(await s.invoke('bundle_ok'), { ok: true, value: false });
  await s.navigate('dovira://localhost/boot.html');
  await s.waitReady();
  const info = await s.invoke('app_info');
  assert.equal(info.value.content_version, v);
  assert.equal(info.value.can_rollback, true);
  assert.equal(info.value.just_updated, true, 'the booted page confirmed its bundle');
  assert.equal(await s.exec('return document.querySelector(\'meta[name="dovira-version"]\').content'), v);
  const after = JSON.parse(readFileSync(join(bundles(), 'state.json'), 'utf8'));
  assert.equal(after.trial, false);
});

test('a sticky-note window takes the sticky page the active bundle carries', async () => {
  // 2.7.0 is active and confirmed. Pinning a note to the desktop, as the notes tool does.
  assert.deepEqual(await s.invoke('note_put', { note: { id: 'tempel1', title: 'Tempel', html: '<p>isi</p>', color: 'yellow', st: { open: true } } }),
    { ok: true, value: null });
  const main = await s.cmd('GET', '/window');
  const before = await s.cmd('GET', '/window/handles');
  assert.deepEqual(await s.invoke('sticky_open', { id: 'tempel1' }), { ok: true, value: null });
  const sticky = await waitFor(async () => (await s.cmd('GET', '/window/handles')).find((h) => !before.includes(h)), { message: 'sticky window' });
  await s.cmd('POST', '/window', { handle: sticky });
  let seen, last;
  try {
    seen = await waitFor(() => s.exec(`return window.__DOVIRA_READY === true && {
      version: document.querySelector('meta[name="dovira-version"]').content, sticky: document.body.classList.contains('sticky'),
      suite: typeof applyApp === 'function', path: location.pathname, label: window.__SHELL__.window.label }`).catch((e) => { last = e.message; return false; }),
    { timeout: 120000, message: 'sticky page ready' }).catch((e) => { throw new Error(`${e.message} (${last})`); });
  } finally {
    await s.cmd('POST', '/window', { handle: main });
  }
  // The bundle's own sticky page: its version, and not the whole suite.
  assert.deepEqual(seen, { version: '2.7.0', sticky: true, suite: false, path: '/sticky.html', label: 'sticky-tempel1' });
  assert.deepEqual(await s.invoke('sticky_close', { id: 'tempel1' }), { ok: true, value: null });
});

test('a bundle whose page never gets ready is rolled back to the previous one', async () => {
  srv.reset();
  const v = '2.8.0';
  const broken = Buffer.from(`<!DOCTYPE html><html><head><meta name="dovira-version" content="${v}"></head><body>rusak</body></html>`);
  srv.offer(v, broken);
  assert.deepEqual(await s.invoke('update_download', { version: v, beta: false }), { ok: true, value: null });
  await s.navigate('dovira://localhost/boot.html');
  await waitFor(() => s.exec('return document.body && document.body.textContent').then((t) => t === 'rusak').catch(() => false), { message: 'broken bundle shown' });
  // After the readiness window the loader reports it and starts again with 2.7.0.
  await waitFor(() => s.exec('return window.__DOVIRA_READY === true && document.querySelector(\'meta[name="dovira-version"]\').content').catch(() => false)
    .then((x) => x === '2.7.0'), { message: 'previous bundle booted' });
  const state = JSON.parse(readFileSync(join(bundles(), 'state.json'), 'utf8'));
  assert.equal(state.active, '2.7.0');
  assert.deepEqual(state.bad, ['2.8.0']);
  // The rolled-back version is not offered again; the user's rollback goes to the built-in page.
  assert.deepEqual((await s.invoke('update_check', { beta: false })).value.content, null);
  // "Kembali ke versi lalu" in the update settings of the "⋯" menu.
  const page = new WebKitPage(s);
  await page.click('#bMore');
  await page.waitForSelector('.menu .mi');
  await page.evaluate(() => [...document.querySelectorAll('.menu .mi')].find((b) => /Pengaturan pembaruan/.test(b.textContent)).click());
  await page.waitForSelector('#uBack');
  assert.match(await page.evaluate(() => document.querySelector('.dlg .upd p').textContent), /^Versi isi 2\.7\.0 · aplikasi 1\.0\.0 · /);
  await page.click('#uBack');
  await waitFor(() => s.exec('return window.__DOVIRA_READY === true && document.querySelector(\'meta[name="dovira-version"]\').content').catch(() => false)
    .then((x) => x === '2.6.0'), { message: 'built-in page after the rollback' });
  assert.deepEqual(await s.invoke('bundle_rollback'), fail('Sudah memakai versi bawaan aplikasi'));
  assert.equal((await s.invoke('app_info')).value.content_version, '2.6.0');
});

test('after a rollback no version at or below the highest installed comes in, also with state.json cut', async () => {
  // The store is back at the built-in 2.6.0; 2.7.0 and 2.8.0 were installed and rolled back.
  const older = ['2.6.5', '2.7.0', '2.7.5', '2.8.0'];
  const state = join(bundles(), 'state.json');
  // The rolled-back files stay until the next install prunes them.
  const kept = installed();
  for (const spoil of ['none', 'state.json cut']) {
    if (spoil !== 'none') {
      const text = readFileSync(state);
      writeFileSync(state, text.subarray(0, text.length - 4));
    }
    for (const v of older) {
      srv.reset();
      srv.offer(v, pageOf(BUILT, v));
      assert.deepEqual(await s.invoke('update_check', { beta: false }), { ok: true, value: { content: null, shell: null } }, `${spoil}: ${v} offered`);
      assert.deepEqual(await s.invoke('update_download', { version: v, beta: false }), fail(NOT_NEWER), `${spoil}: ${v} installed`);
      assert.deepEqual(installed(), kept, `${spoil}: ${v} installed`);
      assert.equal((await s.invoke('app_info')).value.content_version, '2.6.0');
    }
    // As the user asks for it.
    assert.equal(await checkNow(s), 'Dovira sudah versi terbaru', `${spoil}: the settings dialog's check`);
  }
  // A newer version is still offered.
  srv.reset();
  srv.offer('2.9.0', pageOf(BUILT, '2.9.0'));
  assert.equal((await s.invoke('update_check', { beta: false })).value.content?.version, '2.9.0');
});

test('the release executable sends nothing to the server the test variables name', async () => {
  const quiet = freshHome(srv.env());
  srv.reset();
  srv.offer('2.7.0', pageOf(BUILT, '2.7.0'));
  // One instance per session bus: the test shell goes first.
  await s.close();
  s = null;
  const from = srv.hits.length;
  const r = await startSession({ env: quiet.env, binary: BINARY });
  try {
    await r.navigate('dovira://localhost/boot.html');
    await r.waitReady();
    await r.cmd('POST', '/timeouts', { script: 120000 });
    const check = await r.invoke('update_check', { beta: false });
    assert.equal(check.ok, false, JSON.stringify(check));
    const download = await r.invoke('update_download', { version: '2.7.0', beta: false });
    assert.equal(download.ok, false);
  } finally {
    await r.close();
  }
  assert.deepEqual(srv.hits.slice(from), []);
});

test('a proxy that refuses the tunnel is reported as no connection, not as a bad manifest', async () => {
  const seen = [];
  const proxy = createServer((socket) => {
    socket.once('data', (d) => {
      seen.push(d.toString().split('\r\n')[0]);
      socket.end('HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n\r\ndilarang');
    });
    socket.on('error', () => {});
  });
  await new Promise((ok) => proxy.listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${proxy.address().port}`;
  const behind = freshHome(srv.env({ https_proxy: url, HTTPS_PROXY: url, no_proxy: '', NO_PROXY: '',
    DOVIRA_TEST_UPDATER_PUBKEY: Buffer.from(srv.shellKey()).toString('base64') }));
  srv.reset();
  srv.offer('2.9.0', pageOf(BUILT, '2.9.0'));
  const from = srv.hits.length;
  // The proxy is closed also when the session cannot start, so a failure does not keep the file running.
  let p = null;
  try {
    p = await startSession({ env: behind.env, binary: TEST_BINARY });
    await p.navigate('dovira://localhost/boot.html');
    await p.waitReady();
    await p.cmd('POST', '/timeouts', { script: 120000 });
    assert.deepEqual(await p.invoke('update_check', { beta: false }), fail(NETWORK));
    assert.deepEqual(await p.invoke('update_download', { version: '2.9.0', beta: false }), fail(NETWORK));
    assert.equal(await checkNow(p), 'Tidak bisa memeriksa pembaruan: ' + NETWORK);
  } finally {
    await p?.close();
    proxy.close();
  }
  assert.ok(seen.length > 0 && seen.every((l) => l.startsWith('CONNECT 127.0.0.1:')), JSON.stringify(seen));
  assert.deepEqual(srv.hits.slice(from), [], 'nothing reached the server past the proxy');
});
