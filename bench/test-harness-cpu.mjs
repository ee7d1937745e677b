#!/usr/bin/env node
// Processor time the page tests' harness spends in Chromium (the browser and all its processes, and
// this node process), the figures the suite's processor time is made of:
// - per page opened and closed through the harness (the built page loaded to its ready mark);
// - per second of a test waiting on a condition that stays false, checked before every frame (what
//   playwright does unless told an interval), checked at the harness's default interval, and no
//   wait at all (the page idle).
// Usage: node bench/test-harness-cpu.mjs [pages=8] [wait seconds=10]
// Needs the built page: node app/build.mjs build/app (DOVIRA_APP_DIR points it at another build).
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { startServer, launchBrowser, openPage } from '../tests/page/harness.mjs';
import { tree } from './proc-memory.mjs';

const pages = Number(process.argv[2]) || 8;
const waitS = Number(process.argv[3]) || 10;

// user + system time (s) of this process and every process under it; a process's figures include
// the children it has reaped.
function treeCpu() {
  let sum = 0;
  for (const { pid } of tree(process.pid)) {
    try {
      const s = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      sum += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
    } catch { /* the process ended meanwhile */ }
  }
  return sum / 100;
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const warm = await openPage(browser, server.url);
  await warm.context().close();
  let c0 = treeCpu();
  const t0 = Date.now();
  for (let i = 0; i < pages; i++) {
    const page = await openPage(browser, server.url);
    await page.context().close();
  }
  console.log(`page opened and closed: ${((treeCpu() - c0) / pages).toFixed(2)} s of processor time, `
    + `${((Date.now() - t0) / pages / 1000).toFixed(2)} s wall each (${pages} pages, load ${loadavg()[0].toFixed(1)})`);
  const page = await openPage(browser, server.url);
  const never = () => window.__benchNever === true;
  const cases = [
    ['checked before every frame', () => page.waitForFunction(never, null, { timeout: waitS * 1000, polling: 'raf' })],
    ['checked at the harness default', () => page.waitForFunction(never, null, { timeout: waitS * 1000 })],
    ['idle page, no wait', () => new Promise((ok) => setTimeout(ok, waitS * 1000))],
  ];
  for (const [name, run] of cases) {
    c0 = treeCpu();
    await run().catch(() => {});
    console.log(`${name}: ${((treeCpu() - c0) / waitS).toFixed(3)} s of processor time per second (load ${loadavg()[0].toFixed(1)})`);
  }
  await page.context().close();
} finally {
  await browser.close();
  await server.close();
}
