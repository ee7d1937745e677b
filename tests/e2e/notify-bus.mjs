// A fake desktop notification service on the session bus (python3-dbusmock's template): the calls
// it got, and the signals a desktop sends when the user clicks a notification.
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './driver.mjs';

export const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1';

function busCall(method, ...args) {
  return execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path',
    '/org/freedesktop/Notifications', '--method', method, '--', ...args], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
}

// Starts the service; { calls() -> the Notify calls in order (the n-th got id n), emit(name,
// signature, args), stop() }.
export async function startNotifications(dir) {
  const log = join(dir, `notify-${Date.now()}.log`);
  const daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon', '-l', log],
    { stdio: 'ignore' });
  await waitFor(() => { try { busCall('org.freedesktop.Notifications.GetCapabilities'); return true; } catch { return false; } },
    { message: 'notification service' });
  const text = () => (existsSync(log) ? readFileSync(log, 'utf8') : '');
  return {
    text,
    calls: () => (existsSync(log) ? readFileSync(log, 'utf8') : '').split(/\n(?=\d+\.\d+ )/).filter((l) => / Notify /.test(l)),
    emit: (name, signature, args) => busCall('org.freedesktop.DBus.Mock.EmitSignal', 'org.freedesktop.Notifications', name, signature, args),
    stop: () => { try { daemon.kill('SIGKILL'); } catch { /* gone */ } },
  };
}
