// The alarm overlay with the shell double: its card (kind, title, snippet, time, the count of other
// alarms), the answers done, snooze and open, "alarm-stop" from the shell, missed alarms that stay
// silent, and the tones (partials, ramps, repeats every 2.4 s for three minutes) under a fake clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { pageSetup } from './shell-double.mjs';

let server, browser;
useBrowser((srv, b) => { server = srv; browser = b; });

// Records every oscillator the page starts and the gain steps of the gain node made after it.
const AUDIO_SPY = `(() => {
  window.__tones = [];
  const AC = window.AudioContext;
  const osc = AC.prototype.createOscillator;
  const gain = AC.prototype.createGain;
  AC.prototype.createOscillator = function () {
    const o = osc.call(this);
    const rec = { f: 0, type: '', start: null, stop: null, steps: [], now: this.currentTime, wall: Date.now() };
    window.__tones.push(rec);
    const start = o.start;
    const stop = o.stop;
    o.start = function (t) { rec.f = o.frequency.value; rec.type = o.type; rec.start = t; return start.call(this, t); };
    o.stop = function (t) { if (rec.stop === null) rec.stop = t; else rec.silenced = true; return stop.call(this, t); };
    return o;
  };
  AC.prototype.createGain = function () {
    const g = gain.call(this);
    const rec = window.__tones[window.__tones.length - 1];
    for (const m of ['setValueAtTime', 'exponentialRampToValueAtTime']) {
      const f = g.gain[m];
      g.gain[m] = function (v, t) { rec.steps.push([m === 'setValueAtTime' ? 'set' : 'exp', v, t]); return f.call(this, v, t); };
    }
    return g;
  };
})();`;

const DAY = 864e5;
const note = (o) => Object.assign({ id: 'n1', title: '', html: '', color: 'yellow', pin: false, arch: false, del: 0, labels: [],
  created: 1, upd: 1, rem: null, st: null }, o);
const rem = (at, rep = 'none') => ({ at, base: at, rep, dom: new Date(at).getDate(), done: false });

async function open({ notes = [], cfg = {}, answers = {}, time = null } = {}) {
  const setup = pageSetup({ items: false, shell: { notes, notesCfg: cfg, answers } });
  return openPage(browser, server.url, {
    init: AUDIO_SPY + '\n' + setup.init,
    before: async (pg) => { if (time !== null) await pg.clock.install({ time }); },
  });
}

const D = (page, f, a) => page.evaluate(f, a);
const ring = (page, id) => D(page, (id) => __SHELL_DOUBLE__.emit('alarm', { id, to: 'main' }), id);
// What the overlay shows.
function shownAlarm() {
  const ov = document.getElementById('alarm');
  if (!ov) return null;
  const q = (s) => { const e = ov.querySelector(s); return e ? e.textContent : null; };
  const card = ov.querySelector('.dlg');
  return {
    cls: card.className, role: card.getAttribute('role'), modal: card.getAttribute('aria-modal'),
    kind: q('.akind'), title: q('.atitle'), snip: q('.asnip'), when: q('.awhen'), more: q('.amore'),
    swing: ov.querySelector('.abell').classList.contains('swing'),
    btns: [...ov.querySelectorAll('[data-a]')].map((b) => [b.dataset.a, b.textContent]),
    focus: document.activeElement && document.activeElement.dataset ? document.activeElement.dataset.a || null : null,
    z: getComputedStyle(ov).zIndex,
  };
}
const shown = (page) => D(page, shownAlarm);
const waitShown = (page, f, arg) => page.waitForFunction(f, arg);

test('tones: the partials, waves, gains and ramps of each sound; the volume scales them', async () => {
  const page = await open();
  const r = await D(page, () => {
    const out = {};
    for (const [k, vol] of [['klasik', 50], ['lembut', undefined], ['bel', 100], ['lain', 250], ['bel', 0]]) {
      __tones.length = 0;
      tone(k, vol);
      const t0 = __tones[0].start;
      out[k + ':' + vol] = __tones.map((o) => {
        const round = (x) => Math.round(x * 10000) / 10000;
        return [Math.round(o.f * 100) / 100, o.type, round(o.start - t0), o.steps.map(([m, v, t]) => [m, round(v), round(t - o.start)]), round(o.stop - o.start)];
      });
    }
    return out;
  });
  const partial = (f, s, d, type, g, v) => [f, type, s, [['set', 0.0001, 0], ['exp', Math.round(Math.max(0.0002, v * g) * 10000) / 10000, 0.015], ['exp', 0.0001, d]], Math.round((d + 0.05) * 10000) / 10000];
  assert.deepEqual(r['klasik:50'], [0, 0.17, 0.34, 0.51].map((s) => partial(880, s, 0.11, 'square', 0.16, 0.5)));
  assert.deepEqual(r['lembut:undefined'], [partial(523.25, 0, 0.9, 'sine', 0.45, 0.7), partial(659.25, 0.22, 0.9, 'sine', 0.45, 0.7),
    partial(783.99, 0.44, 1.3, 'sine', 0.45, 0.7)]);
  const bel = (v) => [partial(1046.5, 0, 1.4, 'sine', 0.5, v), partial(1318.5, 0.3, 1.6, 'sine', 0.42, v), partial(2093, 0, 0.35, 'sine', 0.07, v)];
  assert.deepEqual(r['bel:100'], bel(1));
  assert.deepEqual(r['lain:250'], bel(1), 'any other sound is the bell; the volume stops at 100');
  assert.deepEqual(r['bel:0'], bel(0), 'silent volume: the peak is the floor 0.0002');
  await page.context().close();
});

test('two alarms at once: the first with "+1 pengingat lain"; Selesai shows the second at once and stops the shell alarm', async () => {
  const now = Date.now();
  const page = await open({ notes: [
    note({ id: 'a', title: 'Rapat', html: '<p>Bawa laptop</p>', color: 'green', rem: rem(now - 2000) }),
    note({ id: 'b', title: 'Telepon', rem: rem(now - 1000, 'day') }),
  ] });
  await D(page, () => notesReady());
  await ring(page, 'a');
  await ring(page, 'b');
  await waitShown(page, () => document.querySelector('#alarm .amore') && document.activeElement.dataset.a === 'done');
  const first = await shown(page);
  assert.equal(first.cls, 'dlg alarm nc-green');
  assert.equal(first.role, 'alertdialog');
  assert.equal(first.modal, 'true');
  assert.equal(first.z, '150');
  assert.equal(first.kind, 'Saatnya!');
  assert.equal(first.title, 'Rapat');
  assert.equal(first.snip, 'Bawa laptop');
  assert.match(first.when, /^Hari ini \d\d\.\d\d$/);
  assert.equal(first.more, '+1 pengingat lain');
  assert.equal(first.swing, true);
  assert.deepEqual(first.btns, [['done', 'Selesai'], ['s5', 'Tunda 5 menit'], ['s10', '10 menit'], ['s30', '30 menit'],
    ['s60', '1 jam'], ['open', 'Buka catatan']]);
  await waitShown(page, () => __tones.length > 0 && SNDT !== null);

  await page.click('#alarm [data-a=done]');
  const second = await shown(page);
  assert.equal(second.title, 'Telepon');
  assert.equal(second.more, null);
  assert.match(second.when, / · Setiap hari$/);
  let r = await D(page, () => ({ stops: __SHELL_DOUBLE__.callsOf('alarm_stop').map((c) => c.args), a: __SHELL_DOUBLE__.notes.find((n) => n.id === 'a').rem }));
  assert.deepEqual(r.stops, [{ id: 'a' }]);
  assert.equal(r.a.done, true, 'a one-time reminder is done');
  // The keyboard answers too: Enter on the focused Selesai.
  await waitShown(page, () => document.activeElement && document.activeElement.dataset.a === 'done');
  await page.keyboard.press('Enter');
  r = await D(page, () => ({ ov: !!document.getElementById('alarm'), sndt: SNDT, ring: RING.length,
    stops: __SHELL_DOUBLE__.callsOf('alarm_stop').map((c) => c.args.id), b: __SHELL_DOUBLE__.notes.find((n) => n.id === 'b').rem }));
  assert.deepEqual([r.ov, r.sndt, r.ring], [false, null, 0]);
  assert.deepEqual(r.stops, ['a', 'b']);
  assert.equal(r.b.done, false);
  assert.ok(r.b.at > now && r.b.at === r.b.base, 'a repeating reminder moves to its next time');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('only missed alarms: "Pengingat terlewat", a still bell and no sound', async () => {
  const now = Date.now();
  const page = await open({ notes: [note({ id: 'm', title: 'Lama', rem: rem(now - 5 * DAY) })],
    answers: { alarms_pending: { missed: ['m'], ringing: [] } } });
  await waitShown(page, () => !!document.getElementById('alarm'));
  await page.waitForTimeout(300);
  const s = await shown(page);
  assert.equal(s.kind, 'Pengingat terlewat');
  assert.equal(s.swing, false);
  assert.deepEqual(await D(page, () => [__tones.length, SNDT]), [0, null]);
  // A ringing one arriving after it sounds; answering it leaves the missed one silent.
  await D(page, (now) => {
    __SHELL_DOUBLE__.notes.push({ id: 'r', title: 'Sekarang', html: '', rem: { at: now, base: now, rep: 'none', dom: 1 } });
    return nOnChanged({ from: 'w2', note: __SHELL_DOUBLE__.notes.at(-1) });
  }, now);
  await ring(page, 'r');
  await waitShown(page, () => SNDT !== null);
  assert.equal((await shown(page)).more, '+1 pengingat lain');
  await D(page, () => __SHELL_DOUBLE__.emit('alarm-stop', { id: 'r' }));
  assert.deepEqual(await D(page, () => [SNDT, RING.map((a) => a.id)]), [null, ['m']]);
  assert.equal((await shown(page)).kind, 'Pengingat terlewat');
  await page.context().close();
});

test('card text: snippet and title rules, the time, a note that is gone', async () => {
  const now = Date.now();
  const long = 'a'.repeat(60) + 'b'.repeat(400);
  const cases = [
    // [note, title, snippet]
    [note({ id: 'c1', title: '  Judul  ', html: '<p>Isi</p>' }), 'Judul', 'Isi'],
    [note({ id: 'c2', title: '', html: '<p>Pendek saja</p>' }), 'Pendek saja', null],
    [note({ id: 'c3', title: '', html: `<p>${long}</p>` }), 'a'.repeat(60), 'b'.repeat(300)],
    [note({ id: 'c4', title: 'Sama', html: '<p>Sama</p>' }), 'Sama', null],
    [note({ id: 'c5', title: 'T', html: `<p>${long}</p>` }), 'T', long.slice(0, 300)],
    [note({ id: 'c6', title: '', html: '' }), 'Catatan', null],
  ];
  const page = await open({ notes: cases.map(([n], i) => Object.assign(n, { rem: rem(now - 1000 * (i + 1), i === 0 ? 'week' : 'none') })) });
  await D(page, () => notesReady());
  for (const [n, title, snip] of cases) {
    await ring(page, n.id);
    await waitShown(page, (id) => RING.some((a) => a.id === id), n.id);
    const s = await shown(page);
    assert.deepEqual([s.title, s.snip], [title, snip], n.id);
    if (n.id === 'c1') assert.match(s.when, /^Hari ini \d\d\.\d\d · Setiap minggu$/);
    await page.click('#alarm [data-a=done]');
  }
  // The note deleted while it rings: "Catatan" on a white card; the answer only stops the alarm.
  await ring(page, 'c6');
  await waitShown(page, () => RING.length === 1);
  await D(page, () => nOnChanged({ from: 'w2', note: null, del: 'c6' }));
  await D(page, () => alarmRender());
  const s = await shown(page);
  assert.deepEqual([s.title, s.cls], ['Catatan', 'dlg alarm nc-white']);
  const puts = await D(page, () => __SHELL_DOUBLE__.callsOf('note_put').length);
  await page.click('#alarm [data-a=s5]');
  assert.deepEqual(await D(page, () => [__SHELL_DOUBLE__.callsOf('note_put').length, __SHELL_DOUBLE__.callsOf('alarm_stop').at(-1).args]), [puts, { id: 'c6' }]);
  await page.context().close();
});

test('an answer changes the reminder only while it is still the one that rang', async () => {
  const now = Date.now();
  for (const act of ['done', 's10']) {
    const page = await open({ notes: [note({ id: 'a', title: 'A', rem: rem(now - 1000) })] });
    await D(page, () => notesReady());
    await ring(page, 'a');
    await waitShown(page, () => !!document.getElementById('alarm'));
    // Another window snoozed it meanwhile.
    const moved = now + 30 * 60000;
    await D(page, (moved) => nOnChanged({ from: 'w2', note: Object.assign({}, nFind('a'), { rem: { at: moved, base: moved - 30 * 60000 - 1000, rep: 'none', dom: 1, done: false } }) }), moved);
    const puts = await D(page, () => __SHELL_DOUBLE__.callsOf('note_put').length);
    await page.click(`#alarm [data-a=${act}]`);
    const r = await D(page, () => ({ puts: __SHELL_DOUBLE__.callsOf('note_put').length, stops: __SHELL_DOUBLE__.callsOf('alarm_stop').length,
      rem: nFind('a').rem, ov: !!document.getElementById('alarm') }));
    assert.equal(r.puts, puts, act);
    assert.equal(r.stops, 1, act);
    assert.equal(r.rem.at, moved, act);
    assert.equal(r.rem.done, false, act);
    assert.equal(r.ov, false, act);
    await page.context().close();
  }
});

test('fake clock: the tone repeats every 2.4 s for three minutes; snooze, ring again, done; open shows the note', async () => {
  const T = new Date('2026-06-01T03:00:00Z').getTime();
  const page = await open({ notes: [note({ id: 'r', title: 'Minum obat', rem: rem(T - 1000, 'day') }), note({ id: 'o', title: 'Buka aku', rem: rem(T - 500) })],
    cfg: { snd: 'klasik', vol: 40 }, time: T });
  await page.clock.pauseAt(T + 30000);
  await D(page, () => notesReady());
  await ring(page, 'r');
  await page.clock.runFor(50);
  const tones = () => D(page, () => __tones.length / 4);
  assert.equal(await tones(), 1);
  await page.clock.runFor(2300);
  assert.equal(await tones(), 1);
  await page.clock.runFor(200);
  assert.equal(await tones(), 2);
  await page.clock.runFor(180000);
  assert.equal(await tones(), 76, 'one at the start and one every 2.4 s up to three minutes');
  await page.clock.runFor(10000);
  assert.equal(await tones(), 76, 'silent after three minutes');
  assert.equal((await shown(page)).title, 'Minum obat', 'the overlay stays');
  const gains = await D(page, () => __tones.slice(0, 4).map((o) => Math.round(o.steps[1][1] * 1e4) / 1e4));
  assert.deepEqual(gains, [0.064, 0.064, 0.064, 0.064], 'klasik at volume 40');

  // "10 menit" on a repeating reminder: at moves, base stays.
  const base = T - 1000;
  await page.click('#alarm [data-a=s10]');
  let r = await D(page, () => ({ rem: __SHELL_DOUBLE__.notes.find((n) => n.id === 'r').rem, toast: document.getElementById('toast').textContent,
    now: Date.now(), hhmm: hhmm(Date.now() + 600000), ov: !!document.getElementById('alarm') }));
  assert.equal(r.rem.at, r.now + 600000);
  assert.equal(r.rem.base, base);
  assert.equal(r.rem.done, false);
  assert.equal(r.toast, 'Ditunda sampai ' + r.hhmm);
  assert.equal(r.ov, false);
  // It rings again at the new time (from the shell), and "Selesai" moves it to the next day.
  await page.clock.runFor(600000);
  const before = await tones();
  await ring(page, 'r');
  await page.clock.runFor(50);
  assert.equal(await tones(), before + 1, 'a new alarm sounds again');
  await page.click('#alarm [data-a=done]');
  r = await D(page, () => ({ rem: __SHELL_DOUBLE__.notes.find((n) => n.id === 'r').rem, now: Date.now(), sndt: SNDT }));
  assert.equal(r.sndt, null);
  assert.equal(r.rem.at, base + 864e5);
  assert.equal(r.rem.base, base + 864e5);
  assert.ok(r.rem.at > r.now);
  const after = await tones();
  await page.clock.runFor(10000);
  assert.equal(await tones(), after, 'Selesai stops the tone');

  // "Buka catatan" finishes a one-time reminder and opens the note in the notes tool.
  await ring(page, 'o');
  await page.clock.runFor(50);
  await page.click('#alarm [data-a=open]');
  await page.clock.runFor(500);
  r = await D(page, () => ({ onnotes: document.body.classList.contains('onnotes'), cur: NV.cur, done: nFind('o').rem.done }));
  assert.deepEqual(r, { onnotes: true, cur: 'o', done: true });
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a sticky-note window never rings; the browser rings from its own ticks with the overlay', async () => {
  const now = Date.now();
  const page = await openPage(browser, server.url, pageSetup({ items: false, shell: { label: 'sticky-a', notes: [note({ id: 'a', title: 'A', rem: rem(now - 1000) })] } }));
  await D(page, () => notesReady());
  await D(page, () => ringNote('a', false));
  assert.deepEqual(await D(page, () => [RING.length, !!document.getElementById('alarm')]), [0, false]);
  await page.context().close();
  const plain = await openPage(browser, server.url, pageSetup({ items: false,
    storage: { 'dvr-notes': JSON.stringify({ notes: [note({ id: 'b', title: 'Di browser', rem: rem(now - 5000) })], cfg: {} }) } }));
  await waitShown(plain, () => !!document.getElementById('alarm'));
  assert.equal((await shown(plain)).title, 'Di browser');
  await plain.click('#alarm [data-a=done]');
  assert.equal(await D(plain, () => nFind('b').rem.done), true);
  await plain.context().close();
});

// Nothing typed is lost to an alarm: while the user types (here in a slide's speaker notes) the keys
// stay in the field and reach the overlay only at Tab; when the user had stopped typing, "Selesai"
// takes them at once. Either way the answer gives the keys back to the field.
test('an alarm that rings while the user types leaves the keys in the field; Tab hands them to the overlay', async () => {
  const now = Date.now();
  for (const typing of [true, false]) {
    const page = await open({ notes: [note({ id: 'a', title: 'Rapat', rem: rem(now - 1000) })] });
    await D(page, () => notesReady());
    await page.click('#home .card[data-app=deck]');
    await page.click('#notes');
    await page.keyboard.type('Bawa laptop');
    if (!typing) await D(page, () => { alarmTypedAt = -Infinity; });
    await ring(page, 'a');
    if (typing) {
      await page.keyboard.type(' dan');
      await waitShown(page, () => !!document.getElementById('alarm'));
      // The overlay's own focus step has had its turn.
      await D(page, () => new Promise((ok) => setTimeout(ok, 100)));
      await page.keyboard.type(' proyektor');
      assert.equal(await D(page, () => document.activeElement.id), 'notes', 'the keys stay in the speaker notes');
      await page.keyboard.press('Tab');
    }
    await waitShown(page, () => document.activeElement && document.activeElement.dataset.a === 'done');
    await page.keyboard.press('Enter');
    await waitShown(page, () => !document.getElementById('alarm'));
    assert.equal(await D(page, () => document.activeElement.id), 'notes', 'the keys are back in the speaker notes');
    await page.keyboard.type('.');
    const want = typing ? 'Bawa laptop dan proyektor.' : 'Bawa laptop.';
    assert.deepEqual(await D(page, () => [$('#notes').value, curSlide().notes]), [want, want]);
    assert.equal(await D(page, () => nFind('a').rem.done), true);
    assert.deepEqual(page.errors.map(String), []);
    await page.context().close();
  }
});
