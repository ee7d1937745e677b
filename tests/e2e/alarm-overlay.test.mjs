// The alarm overlay in WebKitGTK inside the real shell: a reminder due in 3 s rings from the shell's
// reminder thread, the overlay is up within 500 ms of the "alarm" event, the tone's audio context
// runs without a click (the views allow autoplay), and the buttons snooze and finish it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, startSession, waitFor, sleep } from './driver.mjs';

test('a reminder rings: overlay within 500 ms, a running tone, snooze and done through the buttons', async () => {
  const { env } = freshHome();
  const s = await startSession({ env });
  try {
    await s.navigate('dovira://localhost/boot.html');
    await s.waitReady();
    await waitFor(() => s.exec('return typeof NFEAT !== "undefined" && NFEAT === true && NLOADED === true'), { timeout: 60000, message: 'notes started' });
    // Times the event and the overlay's arrival, then stores a reminder due in 3 s.
    const at = await s.execAsync(`
      window.__seen = [];
      window.__SHELL__.event.listen('alarm', (e) => window.__seen.push({ id: e.payload.id, alarm: performance.now() }));
      new MutationObserver(() => {
        const last = window.__seen[window.__seen.length - 1];
        if (last && !last.shown && document.getElementById('alarm')) {
          last.shown = performance.now();
          requestAnimationFrame(() => { last.painted = performance.now(); });
        }
      }).observe(document.body, { childList: true });
      const at = Date.now() + 3000;
      const n = noteSan({ id: 'rapat', title: 'Rapat tim', html: '<p>Ruang dua</p>', color: 'blue', rem: { at, base: at, rep: 'day' } });
      NOTES.unshift(n);
      await notePut(n);
      return at;`);
    const seen = await waitFor(async () => { const v = await s.exec('return window.__seen[0] && window.__seen[0].painted ? window.__seen[0] : null'); return v; },
      { timeout: 10000, message: 'alarm overlay' });
    assert.equal(seen.id, 'rapat');
    const late = seen.painted - seen.alarm;
    console.log(`overlay in the page ${(seen.shown - seen.alarm).toFixed(1)} ms and drawn ${late.toFixed(1)} ms after the alarm event`);
    assert.ok(late <= 500, `overlay after ${late} ms`);
    const shown = await s.exec(`const ov = document.getElementById('alarm');
      return { kind: ov.querySelector('.akind').textContent, title: ov.querySelector('.atitle').textContent, snip: ov.querySelector('.asnip').textContent,
        cls: ov.querySelector('.dlg').className, focus: document.activeElement.dataset.a || null };`);
    assert.deepEqual({ ...shown, focus: undefined }, { kind: 'Saatnya!', title: 'Rapat tim', snip: 'Ruang dua', cls: 'dlg alarm nc-blue', focus: undefined });
    // The audio context started without a click runs, and the tone repeats.
    await sleep(2600);
    const audio = await s.exec('return { state: ACX && ACX.state, t: ACX ? ACX.currentTime : 0, repeating: SNDT !== null }');
    assert.equal(audio.state, 'running');
    assert.ok(audio.t > 1, `audio clock ${audio.t}`);
    assert.equal(audio.repeating, true);

    // "10 menit": the reminder moves, the shell stops ringing it, the tone stops.
    await s.click(await s.find('#alarm [data-a=s10]'));
    await waitFor(() => s.exec('return !document.getElementById("alarm") && SNDT === null'), { message: 'overlay closed' });
    const stored = async () => (await s.invoke('notes_load')).value.notes.find((n) => n.id === 'rapat').rem;
    await waitFor(async () => (await stored()).at > at + 500000, { message: 'snoozed in notes.json' });
    const snoozed = await stored();
    assert.equal(snoozed.base, at);
    assert.deepEqual((await s.invoke('alarms_pending')).value.ringing, []);

    // Rung again (its new time comes early here) and finished: the next day's time.
    await s.execAsync(`const n = nFind('rapat'); n.rem.at = Date.now() + 1500; await notePut(n); return true;`);
    await waitFor(() => s.exec('return !!document.getElementById("alarm")'), { timeout: 10000, message: 'rings again' });
    await s.click(await s.find('#alarm [data-a=done]'));
    await waitFor(async () => (await stored()).at === at + 864e5, { message: 'moved to the next day' });
    assert.equal(await s.exec('return !!document.getElementById("alarm")'), false);
  } finally {
    await Promise.race([s.close(), sleep(10000)]);
  }
});
