// The shell's own update end to end: build/dovira-test copied into a temporary folder finds a newer
// package in the shell manifest, verifies its minisign signature (made by Debian's minisign), writes
// it over itself and restarts in place: the same process, now running the new file, holding the
// single-instance name, with the work typed just before the restart saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, writeFileSync, mkdirSync, readlinkSync, chmodSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { freshHome, startSession, waitFor, sleep, TEST_BINARY, within } from './driver.mjs';
import { startUpdateServer, sha256 } from './update-server.mjs';
import { WebKitPage } from './webkit-page.mjs';

function busOwnerPid() {
  try {
    const out = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.GetConnectionUnixProcessID', 'string:id.dovira.app'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return Number(/uint32 (\d+)/.exec(out)[1]);
  } catch {
    return 0;
  }
}

test('"Perbarui" on a shell offer installs the signed package and restarts in place', async () => {
  const srv = await startUpdateServer();
  const appDir = join(srv.dir, 'app');
  mkdirSync(appDir);
  const exe = join(appDir, 'dovira');
  copyFileSync(TEST_BINARY, exe);
  chmodSync(exe, 0o755);
  // The new package: the same program with a trailer, so the new file can be told from the old.
  const pkg = Buffer.concat([readFileSync(TEST_BINARY), Buffer.from('\n#dovira-package 1.0.1\n')]);
  writeFileSync(join(srv.dir, 'pkg'), pkg);
  const ms = (args) => execFileSync('minisign', args, { cwd: srv.dir, stdio: 'ignore' });
  ms(['-G', '-W', '-f', '-p', 'key.pub', '-s', 'key.sec']);
  ms(['-S', '-s', 'key.sec', '-m', 'pkg', '-t', 'version:1.0.1', '-x', 'pkg.minisig']);
  ms(['-S', '-s', 'key.sec', '-m', 'pkg', '-t', 'version:1.0.0', '-x', 'old.minisig']);
  srv.serve('main', '/pkg', pkg);
  // The same package sent slowly but steadily, over more than the 30 s any other update request may
  // take (a package of tens of megabytes on a slow line): it must still arrive whole.
  const SLOW_MS = 36000;
  srv.routes.set('main:/pkg-slow', (req, res) => {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': pkg.length });
    const steps = 72;
    let k = 0;
    const next = () => {
      if (res.destroyed) return;
      const from = Math.floor(pkg.length * k / steps), to = Math.floor(pkg.length * (k + 1) / steps);
      k++;
      if (k === steps) { res.end(pkg.subarray(from, to)); return; }
      res.write(pkg.subarray(from, to));
      setTimeout(next, SLOW_MS / steps);
    };
    next();
  });
  const manifest = (signature, path = '/pkg') => JSON.stringify({ version: '1.0.1', notes: 'Aplikasi baru', pub_date: '2026-12-13T00:00:00Z',
    platforms: { 'linux-x86_64': { url: srv.url('main', path), signature }, 'linux-aarch64': { url: srv.url('main', path), signature } } });
  const { env, dataDir } = freshHome(srv.env({
    DOVIRA_TEST_UPDATER_PUBKEY: readFileSync(join(srv.dir, 'key.pub')).toString('base64'),
    DOVIRA_TRACE_LOAD: '1',
  }));
  const s = await startSession({ env, binary: exe });
  let pid = 0;
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    await s.cmd('POST', '/timeouts', { script: 120000 });
    pid = Number(execFileSync('pgrep', ['-P', String(s.driver.pid), '-f', exe], { encoding: 'utf8' }).trim().split('\n')[0]);
    assert.ok(pid > 0);
    assert.equal(busOwnerPid(), pid);
    // A package signed for an older version, relabelled in the manifest, is refused; so is one
    // with no package for this platform's key; nothing is written. It comes slowly: it is read whole
    // (and then refused for its signature), not cut off as a failed connection.
    srv.serve('main', '/update/shell-stable.json', manifest(readFileSync(join(srv.dir, 'old.minisig'), 'utf8'), '/pkg-slow'));
    const t0 = Date.now();
    assert.deepEqual(await s.invoke('shell_update_install', { beta: false }),
      { ok: false, error: 'Versi paket pembaruan tidak cocok dengan tanda tangannya' });
    assert.ok(Date.now() - t0 > 30000, 'the package came over more than 30 s');
    assert.equal(sha256(readFileSync(exe)), sha256(readFileSync(TEST_BINARY)));
    srv.serve('main', '/update/shell-stable.json', manifest(readFileSync(join(srv.dir, 'pkg.minisig'), 'utf8')));
    // Work typed just before the update.
    const page = new WebKitPage(s);
    await page.evaluate(() => openItem('doc', null));
    await page.click('#page');
    await page.type('Ketik sebelum pembaruan');
    // The check offers the shell update; "Perbarui" in its prompt starts the install.
    await page.evaluate(() => { Dovira.check({ manual: true }); });
    await page.waitForFunction(() => /1\.0\.1/.test((document.querySelector('.dlg h3') || {}).textContent || ''));
    const want = sha256(pkg);
    const clicked = Date.now();
    await page.click('.dlg button[data-r="ok"]');
    // Hashed only once the size is the new file's: on a loaded machine hashing the old file at
    // every poll held this process, which also serves the package, for tens of seconds at a time,
    // past what the shell allows a download to stall.
    await waitFor(() => {
      try {
        const now = `/proc/${pid}/exe`;
        return !readlinkSync(now).endsWith('(deleted)') && statSync(now).size === pkg.length && sha256(readFileSync(now)) === want;
      } catch { return false; }
    }, { message: 'the process runs the new file' });
    assert.equal(readlinkSync(`/proc/${pid}/exe`), exe, 'the same process id now runs the new executable');
    await waitFor(() => busOwnerPid() === pid, { message: 'single-instance name held again' });
    const loads = () => [...s.log().matchAll(/^dovira-load main dovira:\/\/localhost\/index\.html (\d+)/gm)].map((m) => Number(m[1]) / 1000);
    await waitFor(() => loads().length >= 2, { message: 'the page loaded again' });
    const state = readFileSync(join(dataDir, 'state.json'), 'utf8');
    assert.ok(state.includes('Ketik sebelum pembaruan'), 'the typed work was saved before the restart');
    const back = loads().at(-1);
    console.log(`self-update from "Perbarui" to the page loaded again: ${Math.round(back - clicked)} ms`);
  } finally {
    if (pid) try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    await within(s.close(), 8000);
    srv.close();
  }
});
