// The tray as a desktop sees it: a fake status-notifier host (sni_watcher.py, run by dbusmock) and
// the tray's menu over dbusmenu, read and clicked with gdbus.
import { after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, waitFor } from './driver.mjs';

// gdbus call with the method's arguments after "--" (so "-1" is an argument, not an option).
export function gdbus(...args) {
  const m = args.indexOf('--method');
  const head = m < 0 ? args : args.slice(0, m + 2);
  const rest = m < 0 ? [] : args.slice(m + 2);
  return execFileSync('gdbus', ['call', '--session', ...head, ...(rest.length ? ['--', ...rest] : [])],
    { encoding: 'utf8', timeout: 20000, stdio: ['ignore', 'pipe', 'pipe'] });
}

let watcher = null;
let watcherLog = '';
export async function startWatcher(dir) {
  watcherLog = join(dir, `sni-${Date.now()}.log`);
  watcher = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', join(ROOT, 'tests', 'e2e', 'sni_watcher.py'), '-l', watcherLog],
    { stdio: 'ignore' });
  await waitFor(() => { try { return watcherItems() !== null; } catch { return false; } }, { message: 'status-notifier watcher' });
}
export function stopWatcher() { try { watcher?.kill('SIGKILL'); } catch { /* gone */ } watcher = null; }
after(stopWatcher);
export function watcherItems() {
  const out = gdbus('--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher', '--method',
    'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems');
  return [...out.matchAll(/'([^']+)'/g)].map((m) => m[1]);
}
export const registrations = () => (existsSync(watcherLog) ? readFileSync(watcherLog, 'utf8') : '').split('\n').filter((l) => / RegisterStatusNotifierItem /.test(l));

// The bus connections of the process with this pid.
export function busNamesOf(pid) {
  const names = [...gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames')
    .matchAll(/'(:[^']+)'/g)].map((m) => m[1]);
  return names.filter((name) => {
    try {
      const out = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name);
      return Number(/uint32 (\d+)/.exec(out)[1]) === pid;
    } catch { return false; /* gone meanwhile */ }
  });
}

// The registered tray of process pid: { name, item, menu } (name: the connection that serves it).
export async function trayOf(pid) {
  const item = await waitFor(() => watcherItems().find((p) => p.startsWith('/org/ayatana/NotificationItem/')), { message: 'tray registered' });
  return waitFor(() => {
    for (const name of busNamesOf(pid)) {
      try {
        // A connection of the process that serves no tray may not answer at all: asked briefly.
        const out = gdbus('--dest', name, '--object-path', item, '--timeout', '3', '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu');
        return { name, item, menu: /objectpath '([^']+)'/.exec(out)[1] };
      } catch { /* another connection of the process */ }
    }
    return null;
  }, { timeout: 30000, message: 'the tray item on the bus' });
}
// The menu's entries: [{ id, label, separator }] in order.
export function menuItems(tray) {
  const out = gdbus('--dest', tray.name, '--object-path', tray.menu, '--method', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
  return [...out.matchAll(/<\((\d+), \{([^}]*)\}/g)].map((m) => ({
    id: Number(m[1]),
    label: (/'label': <'([^']*)'>/.exec(m[2]) || [])[1] || '',
    separator: /'type': <'separator'>/.test(m[2]),
  }));
}
export const labels = (tray) => menuItems(tray).filter((i) => !i.separator).map((i) => i.label);
export function clickTray(tray, label) {
  const it = menuItems(tray).find((i) => i.label === label);
  assert.ok(it, `menu item ${label}`);
  gdbus('--dest', tray.name, '--object-path', tray.menu, '--method', 'com.canonical.dbusmenu.Event', String(it.id), 'clicked', '<0>', '0');
}
