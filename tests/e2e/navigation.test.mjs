// Only the shell's own pages load in a window: other addresses go to the desktop's handler (web,
// mail and telephone only) or nowhere, and pages never open new web views.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { freshHome, startSession, waitFor, sleep, visibleWindows } from './driver.mjs';

// A desktop handler for web and mail links that only writes down what it was given.
function fakeOpener(env, home) {
  const log = join(home, 'opened.txt');
  const apps = join(env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  const script = join(home, 'fake-opener.sh');
  writeFileSync(script, `#!/bin/sh\necho "$1" >> '${log}'\n`, { mode: 0o755 });
  writeFileSync(join(apps, 'fake-opener.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Fake opener', `Exec=${script} %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/file;', '',
  ].join('\n'));
  writeFileSync(join(env.XDG_CONFIG_HOME, 'mimeapps.list'), ['[Default Applications]',
    'x-scheme-handler/http=fake-opener.desktop', 'x-scheme-handler/https=fake-opener.desktop',
    'x-scheme-handler/mailto=fake-opener.desktop', 'x-scheme-handler/file=fake-opener.desktop', ''].join('\n'));
  return () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
}

test('links elsewhere go to the desktop handler; the window stays on its page', async () => {
  const { env, home } = freshHome();
  const opened = fakeOpener(env, home);
  const s = await startSession({ env });
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    await s.exec(`
      for (const [id, href, target] of arguments[0]) {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
        a.style.cssText = 'position:fixed;left:10px;z-index:99999;display:block;padding:4px;background:#fff';
        a.style.top = (200 + 30 * document.querySelectorAll('a[id^=t-]').length) + 'px';
        document.body.append(a);
      }`, [[['t-web', 'https://example.org/a', '_blank'], ['t-same', 'https://example.org/b', ''],
        ['t-file', 'file:///etc/hostname', '_blank'], ['t-mail', 'mailto:a@example.org', '']]]);
    for (const id of ['t-web', 't-same', 't-file', 't-mail']) await s.click(await s.find('#' + id));
    await waitFor(() => opened().length >= 3, { message: 'handler calls' });
    await sleep(500);
    assert.deepEqual(opened().sort(), ['https://example.org/a', 'https://example.org/b', 'mailto:a@example.org']);
    assert.equal(await s.exec('return location.href'), 'dovira://localhost/index.html');
    const popup = await s.exec("return window.open('dovira://localhost/index.html') === null");
    assert.equal(popup, true, 'window.open gives no new view');
    await s.exec("location.href = 'https://example.org/c'");
    await sleep(800);
    assert.equal(await s.exec('return location.href'), 'dovira://localhost/index.html');
    assert.ok(!opened().includes('https://example.org/c'), 'a navigation by script is not handed over');
  } finally {
    await s.close();
  }
});

test('an argument that is not valid UTF-8 does not stop start-up', async () => {
  const { env } = freshHome();
  // Node passes arguments as UTF-8; a shell hands over the raw byte.
  const child = execFileSync('bash', ['-c', `"$0" $'\\xff.docx' & pid=$!; for i in $(seq 50); do
      xdotool search --onlyvisible --pid $pid --name Dovira >/dev/null 2>&1 && { kill $pid; wait $pid; echo shown; exit 0; }
      sleep 0.2; done; kill $pid; echo none`, process.env.DOVIRA_BIN || join(process.cwd(), 'build', 'dovira')],
  { env, encoding: 'utf8' });
  assert.match(child, /shown/);
  assert.equal(visibleWindows('Dovira').length, 0);
});
