// The alarm overlay: ringing reminders in arrival order, the card of the first one with its answers
// (done, snooze, open), and the tones played while a reminder rings.

// Ringing alarms, oldest first: { id, missed, at } (at: the reminder time when it was queued).
const RING = [];
let ACX = null;
let SNDT = null;
let SNDEND = 0;
// Oscillators scheduled and not yet ended: an answer silences them at once.
const ALARM_VOICES = new Set();
const ALARM_REPEAT_MS = 2400;
const ALARM_SOUND_MS = 3 * 60000;
const ALARM_SNOOZE = { s5: 5, s10: 10, s30: 30, s60: 60 };

// Partials of each sound: [frequency Hz, start s, duration s, wave, gain].
const TONES = {
  klasik: [0, 0.17, 0.34, 0.51].map((s) => [880, s, 0.11, 'square', 0.16]),
  lembut: [[523.25, 0, 0.9, 'sine', 0.45], [659.25, 0.22, 0.9, 'sine', 0.45], [783.99, 0.44, 1.3, 'sine', 0.45]],
  bel: [[1046.5, 0, 1.4, 'sine', 0.5], [1318.5, 0.3, 1.6, 'sine', 0.42], [2093, 0, 0.35, 'sine', 0.07]],
};

// Plays one tone of the sound kind at the volume (0..100, 70 when missing). Failures are logged:
// the overlay works without sound.
function tone(snd, vol) {
  try {
    if (!ACX) ACX = new (window.AudioContext || window.webkitAudioContext)();
    if (ACX.state === 'suspended') Promise.resolve(ACX.resume()).catch((e) => console.error('alarm: audio blocked', e));
    const raw = vol === undefined || vol === null || vol === '' ? 70 : Number(vol);
    const v = clamp(Number.isFinite(raw) ? raw : 70, 0, 100) / 100;
    const t0 = ACX.currentTime + 0.03;
    for (const [f, s, d, wave, g] of TONES[snd] || TONES.bel) {
      const o = ACX.createOscillator();
      const gain = ACX.createGain();
      o.type = wave;
      o.frequency.value = f;
      const at = t0 + s;
      gain.gain.setValueAtTime(0.0001, at);
      gain.gain.exponentialRampToValueAtTime(Math.max(0.0002, v * g), at + 0.015);
      gain.gain.exponentialRampToValueAtTime(0.0001, at + d);
      o.connect(gain).connect(ACX.destination);
      o.start(at);
      o.stop(at + d + 0.05);
      ALARM_VOICES.add(o);
      o.onended = () => ALARM_VOICES.delete(o);
    }
  } catch (e) {
    console.error('alarm: no sound', e);
  }
}

function alarmSilence() {
  for (const o of ALARM_VOICES) {
    try { o.stop(); } catch (e) { /* already stopped */ }
  }
  ALARM_VOICES.clear();
}

const alarmAudible = () => RING.some((a) => !a.missed);

// Starts (on) or stops the repeating tone. It repeats every 2.4 s for at most three minutes, and
// only while a reminder that is not a missed one rings.
function alarmSound(on) {
  clearInterval(SNDT);
  SNDT = null;
  if (!on) {
    alarmSilence();
    return;
  }
  tone(NCFG.snd, NCFG.vol);
  SNDEND = Date.now() + ALARM_SOUND_MS;
  SNDT = setInterval(() => {
    if (Date.now() > SNDEND || !alarmAudible()) {
      clearInterval(SNDT);
      SNDT = null;
      return;
    }
    tone(NCFG.snd, NCFG.vol);
  }, ALARM_REPEAT_MS);
}

// Runs f once the page has drawn what it holds now (or soon, in a window that draws nothing). A
// shown window waits for its frame longer: the first audio context holds the page while it connects
// to the sound server (seconds on a busy machine), and the card must be on screen before that.
function alarmAfterPaint(f) {
  let done = false;
  const go = () => {
    if (done) return;
    done = true;
    f();
  };
  requestAnimationFrame(() => setTimeout(go, 0));
  setTimeout(go, document.visibilityState === 'hidden' ? 250 : 2000);
}

let alarmSoundSoon = false;
async function ringNote(id, missed) {
  await notesReady();
  if (STICKY_ID) return;
  const n = nFind(id);
  if (!n || !n.rem || n.del || RING.some((a) => a.id === id)) return;
  RING.push({ id, missed: !!missed, at: n.rem.at });
  alarmRender();
  // The overlay is drawn first: the first audio context can take the engine a second or more to
  // set up, and the card must not wait for it.
  if (!missed && !SNDT && !alarmSoundSoon) {
    alarmSoundSoon = true;
    alarmAfterPaint(() => {
      alarmSoundSoon = false;
      if (!SNDT && alarmAudible()) alarmSound(true);
    });
  }
}

const ALARM_BELL = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0"/></svg>';

function alarmCard(a) {
  const n = nFind(a.id);
  const title = (n && nTitle(n)) || 'Catatan';
  let snippet = '';
  if (n) {
    const text = nPlain(n);
    if (text && text !== title) snippet = (String(n.title || '').trim() ? text : text.slice(60)).slice(0, 300);
  }
  let when = fmtWhen(a.at);
  const rep = n && n.rem ? n.rem.rep : 'none';
  if (rep && rep !== 'none' && NREP[rep]) when += ' · ' + NREP[rep];
  const others = RING.length - 1;
  return `<div class="abell${a.missed ? '' : ' swing'}">${ALARM_BELL}</div>`
    + `<div class="akind">${a.missed ? 'Pengingat terlewat' : 'Saatnya!'}</div>`
    + `<h3 class="atitle">${esc(title)}</h3>`
    + (snippet ? `<p class="asnip">${esc(snippet)}</p>` : '')
    + `<div class="awhen">${esc(when)}</div>`
    + '<div class="aacts"><button class="btn pri" data-a="done">Selesai</button>'
    + '<button class="btn" data-a="s5">Tunda 5 menit</button><button class="btn" data-a="s10">10 menit</button>'
    + '<button class="btn" data-a="s30">30 menit</button><button class="btn" data-a="s60">1 jam</button>'
    + '<button class="btn" data-a="open">Buka catatan</button></div>'
    + (others > 0 ? `<div class="amore">+${others} pengingat lain</div>` : '');
}

// When the user last typed into an editable field outside the overlay, and where the keys were
// before the overlay showed. An alarm that rings mid-sentence must not take the keys: what follows
// would press the overlay's buttons or go nowhere.
let alarmTypedAt = -Infinity;
let alarmBack = null;
const ALARM_TYPING_MS = 2000;
function alarmTyping(e) {
  const t = e.target;
  if (!t || t.nodeType !== 1 || t.closest('#alarm')) return;
  if (t.isContentEditable || t.tagName === 'TEXTAREA' || (t.tagName === 'INPUT' && !/^(button|checkbox|radio|range|color|file|submit|reset)$/i.test(t.type))) {
    alarmTypedAt = performance.now();
  }
}
document.addEventListener('keydown', alarmTyping, true);
document.addEventListener('input', alarmTyping, true);
const alarmUserTyping = () => performance.now() - alarmTypedAt < ALARM_TYPING_MS;

// While the overlay lets the user finish typing, Tab hands the keys to it.
document.addEventListener('keydown', (e) => {
  const ov = $('#alarm');
  if (!ov || e.key !== 'Tab' || ov.contains(document.activeElement)) return;
  e.preventDefault();
  e.stopPropagation();
  const done = ov.querySelector('[data-a=done]');
  if (done) done.focus({ preventScroll: true });
}, true);

function alarmTakeKeys(ov) {
  if (!ov.isConnected || ov.contains(document.activeElement)) return;
  const done = ov.querySelector('[data-a=done]');
  if (done) done.focus({ preventScroll: true });
}

function alarmRender() {
  let ov = $('#alarm');
  if (!RING.length) {
    if (ov) {
      const hadKeys = ov.contains(document.activeElement);
      ov.remove();
      // The keys go back to where the user was working.
      const back = alarmBack;
      alarmBack = null;
      if (hadKeys && back && back.isConnected && !document.querySelector('.ov')) {
        try { back.focus({ preventScroll: true }); } catch (e) { /* not focusable any more */ }
      }
    }
    alarmSound(false);
    return;
  }
  if (!ov) {
    const act = document.activeElement;
    alarmBack = act && act !== document.body ? act : null;
    // What was typed so far is stored before anything else happens.
    try { if (typeof persist === 'function') persist(); } catch (e) { console.error(e); }
    ov = document.createElement('div');
    ov.id = 'alarm';
    ov.className = 'ov';
    ov.innerHTML = '<div role="alertdialog" aria-modal="true"></div>';
    ov.addEventListener('click', alarmClick);
    // A click on the card (not on a button) hands the keys to the overlay.
    ov.addEventListener('pointerdown', (e) => { if (!(e.target.closest && e.target.closest('[data-a]'))) alarmTakeKeys(ov); });
    // The page behind does not take keys while an alarm waits for an answer.
    ov.addEventListener('keydown', (e) => e.stopPropagation());
    document.body.appendChild(ov);
  }
  const a = RING[0];
  const n = nFind(a.id);
  const card = ov.firstElementChild;
  card.className = 'dlg alarm nc-' + (n ? n.color : 'white');
  card.setAttribute('aria-label', a.missed ? 'Pengingat terlewat' : 'Saatnya!');
  card.innerHTML = alarmCard(a);
  setTimeout(() => {
    // Someone typing keeps the keys: they reach the overlay at the next click or Tab.
    if (ov.isConnected && !ov.contains(document.activeElement) && alarmUserTyping()) return;
    // A cell or text box edit that is left open would be cut off by the overlay: it is committed
    // while its field still holds the keys.
    if (ov.isConnected && !ov.contains(document.activeElement) && typeof commitEdits === 'function') {
      try { commitEdits(); } catch (e) { console.error(e); }
    }
    alarmTakeKeys(ov);
  }, 30);
}

async function alarmClick(e) {
  const b = e.target.closest && e.target.closest('[data-a]');
  if (!b) return;
  const act = b.getAttribute('data-a');
  const a = RING.shift();
  if (!a) return;
  const n = nFind(a.id);
  // Only the reminder that rang is answered: one moved meanwhile (snoozed or done in another
  // window, edited) keeps its new time, and the answer only stops this alarm.
  if (n && n.rem && !n.rem.done && n.rem.at === a.at) {
    if (ALARM_SNOOZE[act]) {
      n.rem.at = Date.now() + ALARM_SNOOZE[act] * 60000;
      n.rem.done = false;
      toast('Ditunda sampai ' + hhmm(n.rem.at), 2200);
    } else {
      remDone(n);
    }
    n.upd = Date.now();
    notePut(n);
  }
  if (SHELL && NFEAT) Promise.resolve(inv('alarm_stop', { id: a.id })).catch(() => {});
  if (!alarmAudible()) alarmSound(false);
  alarmRender();
  if (act === 'open' && n) openNotes(n.id);
  else if (document.body.classList.contains('onnotes') && typeof nRender === 'function') nRender();
}

// "alarm-stop" from the shell: another window (or this one) answered the alarm.
function alarmDrop(id) {
  const i = RING.findIndex((a) => a.id === id);
  if (i < 0) return;
  RING.splice(i, 1);
  if (!alarmAudible()) alarmSound(false);
  alarmRender();
}
