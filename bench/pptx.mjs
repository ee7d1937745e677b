// Presentation file figures on a 30-slide deck of about 2.5 MB (photos, tables, shapes, notes):
// writing the .pptx (goal <= 1 s) and opening it (goal <= 1.5 s), a DTD bomb and a zip bomb refused
// (goal <= 1 s), and the slideshow: first slide drawn after F5 (goal <= 100 ms) and a step's
// animation started after the key (goal <= 50 ms). In Debian's Chromium and, with --shell, in
// WebKitGTK inside the real shell (run it under a display and a session bus); LibreOffice Impress's
// conversion of the same deck to PDF is printed beside. Usage: node bench/pptx.mjs [--shell]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { startServer, launchBrowser, openPage } from '../tests/page/harness.mjs';
import { handZip } from '../tests/page/pptx-fixtures.mjs';

const withShell = process.argv.includes('--shell');
const RUNS = 5;

// Runs in the page (either engine): builds the deck, then measures. Answers the figures and the
// written package as base64.
async function inPage(zipBomb) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const photo = () => {
    const c = document.createElement('canvas');
    c.width = 640;
    c.height = 420;
    const g = c.getContext('2d');
    const gr = g.createLinearGradient(0, 0, 640, 420);
    gr.addColorStop(0, `hsl(${rnd() * 360},60%,55%)`);
    gr.addColorStop(1, `hsl(${rnd() * 360},50%,35%)`);
    g.fillStyle = gr;
    g.fillRect(0, 0, 640, 420);
    for (let i = 0; i < 160; i++) {
      g.fillStyle = `hsla(${rnd() * 360},70%,${30 + rnd() * 50}%,.55)`;
      g.beginPath();
      g.arc(rnd() * 640, rnd() * 420, 4 + rnd() * 40, 0, 7);
      g.fill();
    }
    const px = g.getImageData(0, 0, 640, 420);
    for (let i = 0; i < px.data.length; i += 4) { const n = (rnd() - 0.5) * 36; px.data[i] += n; px.data[i + 1] += n; px.data[i + 2] += n; }
    g.putImageData(px, 0, 0);
    return c.toDataURL('image/jpeg', 0.72);
  };
  const slides = [];
  for (let i = 0; i < 30; i++) {
    slides.push({ bg: '#ffffff', tr: i % 2 ? 'fade' : 'push', notes: `Catatan slide ${i + 1}: poin utama dan waktu.`, els: [
      { t: 'text', x: 40, y: 24, w: 880, h: 70, html: `Slide ${i + 1}: <b>ringkasan</b> kuartal`, fs: 40, b: 1 },
      { t: 'img', x: 40, y: 110, w: 420, h: 280, src: photo(), fit: i % 3 ? 'cover' : undefined },
      { t: 'tbl', x: 490, y: 110, w: 430, h: 200, fs: 16, cells: Array.from({ length: 6 }, (_, r) =>
        Array.from({ length: 4 }, (_, c) => (r ? `${r * 10 + c} &amp; ${c}` : `Kolom ${c + 1}`))) },
      { t: 'shape', shape: 'round', x: 490, y: 330, w: 200, h: 80, fill: '#2f5ec4', html: 'Target', fs: 22, an: { t: 'fade', o: 1 } },
      { t: 'shape', shape: 'arrR', x: 720, y: 330, w: 200, h: 80, html: 'Naik', fs: 22, an: { t: 'flyL', o: 2 } },
      { t: 'line', x: 40, y: 420, w: 880, h: 0, ln: '#888888', lw: 2 },
      { t: 'text', x: 40, y: 430, w: 880, h: 80, html: '<ul><li>Satu</li><li>Dua</li><li>Tiga</li></ul>', fs: 20 },
    ] });
  }
  const d = sanitizeDeck({ title: 'Bench', slides });
  applyApp('deck', d);
  setApp('deck');
  const out = {};
  let blob;
  const tw = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    blob = await buildPptx();
    tw.push(performance.now() - t0);
  }
  const bytes = new Uint8Array(await blob.arrayBuffer());
  out.size = bytes.length;
  out.write = median(tw);
  const tr = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    await openFileObj(new File([bytes], 'bench.pptx'));
    tr.push(performance.now() - t0);
  }
  out.open = median(tr);
  out.slides = S.deck.slides.length;

  // Refusals: a billion-laughs DTD and a part that inflates far past its declared size.
  const ent = ['<!ENTITY a "aaaaaaaaaa">'];
  for (let i = 1; i < 10; i++) ent.push(`<!ENTITY ${String.fromCharCode(97 + i)} "${('&' + String.fromCharCode(96 + i) + ';').repeat(10)}">`);
  const z = new JSZip();
  z.file('ppt/presentation.xml', `<?xml version="1.0"?><!DOCTYPE p [${ent.join('')}]><p>&j;</p>`);
  const dtd = new Uint8Array(await z.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }));
  let t0 = performance.now();
  await openFileObj(new File([dtd], 'dtd.pptx'));
  out.dtd = performance.now() - t0;
  const bin = atob(zipBomb);
  const zb = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) zb[i] = bin.charCodeAt(i);
  t0 = performance.now();
  await openFileObj(new File([zb], 'bom.pptx'));
  out.zip = performance.now() - t0;

  // Slideshow: the start (as F5 calls it) to the first frame with the slide; a step's key to its
  // animation running.
  await openFileObj(new File([bytes], 'bench.pptx'));
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const key = (k) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const tf = [], ts = [];
  for (let i = 0; i < 5; i++) {
    S.deck.cur = 0;
    renderDeck();
    await frame();
    t0 = performance.now();
    play(0);
    const shown = !document.querySelector('#show').hidden && document.querySelector('#showSlide .showlayer');
    tf.push((await frame()) - t0);
    if (!shown) throw new Error('the show did not start');
    t0 = performance.now();
    key('ArrowRight');
    const node = document.querySelector('#showSlide .showlayer [data-id]:not(.showwait)');
    const running = document.getAnimations().some((a) => a.playState === 'running');
    ts.push((await frame()) - t0);
    if (!node || !running) throw new Error('no animation started');
    key('Escape');
    await frame();
  }
  out.first = median(tf);
  out.step = median(ts);
  let s = '';
  for (let k = 0; k < bytes.length; k += 0x8000) s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
  out.data = btoa(s);
  return out;
}

const bomb = handZip([{ name: 'ppt/presentation.xml', data: Buffer.alloc(400 * 1048576, 32), size: 1000 }]).toString('base64');
const fmt = (v) => v.toFixed(0);
function report(engine, r) {
  console.log(`${engine}: deck of ${r.slides} slides, ${(r.size / 1e6).toFixed(2)} MB .pptx`);
  console.log(`  write ${fmt(r.write)} ms (goal <= 1000), open ${fmt(r.open)} ms (goal <= 1500), medians of ${RUNS}`);
  console.log(`  DTD bomb refused in ${fmt(r.dtd)} ms, zip bomb (400 MB behind a 1 KB header) in ${fmt(r.zip)} ms (goal <= 1000)`);
  console.log(`  slideshow: first slide drawn ${fmt(r.first)} ms after F5 (goal <= 100), a step animating ${fmt(r.step)} ms after the key (goal <= 50)`);
}

console.log(`load average ${loadavg().map((v) => v.toFixed(2)).join(' ')}`);
const dir = mkdtempSync(join(tmpdir(), 'dovira-bench-pptx-'));
const server = await startServer();
const browser = await launchBrowser();
let data;
try {
  const page = await openPage(browser, server.url, { saveCheck: false });
  const r = await page.evaluate(inPage, bomb);
  data = r.data;
  report('chromium', r);
} finally {
  await browser.close();
  await server.close();
}

const file = join(dir, 'bench.pptx');
writeFileSync(file, Buffer.from(data, 'base64'));
let t0 = performance.now();
execFileSync('soffice', [`-env:UserInstallation=file://${join(dir, 'profile')}`, '--headless', '--norestore',
  '--convert-to', 'pdf', '--outdir', join(dir, 'out'), file], { stdio: 'pipe', timeout: 600000 });
const first = performance.now() - t0;
t0 = performance.now();
execFileSync('soffice', [`-env:UserInstallation=file://${join(dir, 'profile')}`, '--headless', '--norestore',
  '--convert-to', 'pdf', '--outdir', join(dir, 'out2'), file], { stdio: 'pipe', timeout: 600000 });
const second = performance.now() - t0;
const pages = /Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [join(dir, 'out', 'bench.pdf')], { encoding: 'utf8' }))[1];
console.log(`LibreOffice Impress headless, the same .pptx to PDF (${pages} pages): ${fmt(first)} ms with a new profile, ${fmt(second)} ms after`);

if (withShell) {
  const { freshHome, startSession, BINARY } = await import('../tests/e2e/driver.mjs');
  if (!existsSync(BINARY)) {
    console.log(`shell: no binary at ${BINARY}`);
  } else {
    const { env } = freshHome();
    const s = await startSession({ env });
    try {
      await s.navigate('dovira://localhost/boot.html');
      await s.waitReady();
      // The driver's default of 30 s for a script is too short for all the runs on a busy machine.
      await s.cmd('POST', '/timeouts', { script: 900000 });
      const r = await s.execAsync(`return (${inPage.toString()})(args[0]);`, [bomb]);
      report('webkitgtk (shell)', r);
    } finally {
      await s.close();
    }
  }
}
rmSync(dir, { recursive: true, force: true });
