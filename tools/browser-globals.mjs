#!/usr/bin/env node
// Writes app/browser-globals.txt: every name a page script can read without declaring it in
// Chromium (the window object, its prototype chain and the language's own globals). The page build
// refuses free names outside this list, the page files and the vendor libraries. Run it again when
// the page starts using a browser feature that is newer than the list.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/page/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><title>x</title>');
  const names = await page.evaluate(() => {
    const out = new Set();
    for (let o = window; o; o = Object.getPrototypeOf(o)) Object.getOwnPropertyNames(o).forEach((n) => out.add(n));
    return [...out];
  });
  const keep = names.filter((n) => /^[A-Za-z_$][\w$]*$/.test(n)).sort();
  writeFileSync(join(root, 'app', 'browser-globals.txt'), keep.join('\n') + '\n');
  console.log(`${keep.length} names`);
} finally {
  await browser.close();
}
