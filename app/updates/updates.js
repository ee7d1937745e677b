// The update side of the page, in the shell only: confirming the booted bundle, the update settings
// (settings.json), checks on the user's schedule, prompts that wait for an idle user, downloads,
// the reload through the loader and the update settings dialog.

const UPD_DEFAULT = { mode: 'ask', when: 'open', time: '12:00', day: 1, beta: false, skip: '', last_check: 0, last_notes: '' };

const UPD_DAYS = ['Minggu', 'Senin', 'Selasa', 'Rabu', 'Kamis', 'Jumat', 'Sabtu'];

function updMessage(e) {
  return e && e.message ? e.message : String(e);
}

const Dovira = {
  info: null,
  settings: Object.assign({}, UPD_DEFAULT),
  // The settings as last read from or written to the shell: a save sends only what this page
  // changed since, merged over what is stored now, so one window's save never undoes another's.
  stored: Object.assign({}, UPD_DEFAULT),
  pending: null,
  idleAt: Date.now(),
  timer: null,
  checking: false,

  async readStored() {
    const text = await inv('settings_load');
    const v = JSON.parse(text || '{}');
    if (!v || typeof v !== 'object' || Array.isArray(v)) throw new Error('settings.json bukan objek');
    return v;
  },

  async afterInit() {
    try { await inv('bundle_ok'); } catch (e) { /* its effect shows in app_info */ }
    try {
      this.info = await inv('app_info');
    } catch (e) {
      console.error('app_info', e);
      return;
    }
    try {
      const stored = await this.readStored();
      this.settings = Object.assign({}, UPD_DEFAULT, stored);
      this.stored = Object.assign({}, this.settings);
    } catch (e) { /* the defaults */ }
    const seen = () => { Dovira.idleAt = Date.now(); };
    for (const ev of ['keydown', 'pointerdown', 'wheel']) window.addEventListener(ev, seen, { capture: true, passive: true });
    if (this.info && this.info.just_updated && this.settings.last_notes) {
      setTimeout(() => toast('Dovira diperbarui ke versi ' + this.info.content_version, 4000), 1500);
    }
    if (WINL === 'main') this.schedule();
  },

  saveSettings() {
    const changed = {};
    for (const k of Object.keys(this.settings)) {
      if (JSON.stringify(this.settings[k]) !== JSON.stringify(this.stored[k])) changed[k] = this.settings[k];
    }
    return (async () => {
      let current = this.stored;
      try { current = await this.readStored(); } catch (e) { /* keep what this page knew */ }
      const merged = Object.assign({}, UPD_DEFAULT, current, changed);
      this.stored = Object.assign({}, merged);
      this.settings = Object.assign({}, merged);
      await inv('settings_save', { data: JSON.stringify(merged) });
    })().catch((e) => console.error('settings_save', e));
  },

  due(now = Date.now()) {
    const s = this.settings;
    const last = Number(s.last_check) || 0;
    if (s.when === 'hourly') return now - last >= 3600000;
    if (s.when !== 'daily' && s.when !== 'weekly') return false;
    const [h, m] = String(s.time || '12:00').split(':').map((x) => Number(x));
    const t = new Date(now);
    t.setHours(Number.isFinite(h) ? h : 0, Number.isFinite(m) ? m : 0, 0, 0);
    if (s.when === 'daily') {
      if (t.getTime() > now) t.setDate(t.getDate() - 1);
      return last < t.getTime();
    }
    const day = Number.isFinite(Number(s.day)) ? Number(s.day) : 0;
    t.setDate(t.getDate() - (((t.getDay() - day) % 7) + 7) % 7);
    if (t.getTime() > now) t.setDate(t.getDate() - 7);
    return last < t.getTime();
  },

  schedule() {
    clearInterval(this.timer);
    if (this.settings.when === 'open') setTimeout(() => { this.check({ auto: true }); }, 8000);
    this.timer = setInterval(() => {
      if (this.settings.when !== 'open' && this.due()) this.check({ auto: true });
      this.flush();
    }, 60000);
  },

  busy() {
    if (Date.now() - this.idleAt < 30000) return true;
    const show = document.getElementById('show');
    if (show && show.getClientRects().length && getComputedStyle(show).display !== 'none') return true;
    return !!document.querySelector('.ov');
  },

  async check(opts = {}) {
    const manual = !!opts.manual;
    if (this.checking) {
      if (!manual) return null;
      // A check the page began by itself is still going: the one the user asked for follows it, so
      // "Cek sekarang" always ends with an answer.
      try { await this.checking; } catch (e) { /* its own caller reports it */ }
      if (this.checking) return null;
    }
    let r;
    const run = inv('update_check', { beta: !!this.settings.beta });
    this.checking = run;
    try {
      r = await run;
    } catch (e) {
      if (manual) toast('Tidak bisa memeriksa pembaruan: ' + updMessage(e), 4500);
      this.checking = null;
      return null;
    }
    this.checking = null;
    // A content check that failed is neither "no update" nor a check to remember.
    const failed = r && typeof r.content_error === 'string' ? r.content_error : '';
    if (!failed) {
      this.settings.last_check = Date.now();
      this.saveSettings();
    }
    const c = r && r.content, sh = r && r.shell;
    const co = c && (c.critical || c.version !== this.settings.skip) ? c : null;
    const so = sh && (sh.critical || sh.version !== this.settings.skip) ? sh : null;
    if (!co && !so) {
      if (failed) {
        if (manual) toast('Tidak bisa memeriksa pembaruan: ' + failed, 4500);
        return r;
      }
      if (manual) toast('Dovira sudah versi terbaru');
      this.setPending(null);
      return r;
    }
    const mode = this.settings.mode;
    const critical = !!((co && co.critical) || (so && so.critical));
    if (mode === 'manual' && !manual && !critical) return r;
    if (co && mode === 'auto' && !co.critical && !manual) {
      await this.download(co, true);
      if (so) this.setPending({ kind: 'shell', u: so, shown: false });
      return r;
    }
    let pick;
    if (mode === 'manual' && !manual) {
      // Only a critical offer speaks up in manual mode, whichever side it comes from.
      pick = co && co.critical ? { kind: 'content', u: co } : { kind: 'shell', u: so };
    } else {
      pick = co ? { kind: 'content', u: co } : { kind: 'shell', u: so };
    }
    this.setPending({ kind: pick.kind, u: pick.u, shown: false });
    if (manual) await this.prompt();
    else this.flush();
    return r;
  },

  setPending(p) {
    this.pending = p;
    const more = document.getElementById('bMore');
    if (more) more.classList.toggle('dot', !!p);
  },

  flush() {
    if (this.pending && !this.pending.shown && !this.busy()) this.prompt();
  },

  async prompt() {
    const p = this.pending;
    if (!p) return;
    p.shown = true;
    const u = p.u;
    const notes = esc(u.notes || '').replace(/\r\n|\r|\n/g, '<br>');
    const title = (u.critical ? 'Pembaruan penting: ' : 'Versi baru tersedia: ') + u.version;
    const second = p.kind === 'shell'
      ? 'Pembaruan aplikasi ' + '— Dovira akan ditutup sebentar lalu dibuka lagi. Pekerjaan disimpan dulu.'
      : ['Ukuran ' + (Number(u.size) ? (Number(u.size) / 1048576).toFixed(1) + ' MB' : 'kecil') + '.', 'Pekerjaan Anda tidak terganggu.'];
    const res = await dialog({
      title,
      body: '<p class="updnotes">' + (notes || 'Perbaikan dan peningkatan.') + '</p><p class="updsub">'
        + (Array.isArray(second) ? second.map((t) => '<span>' + esc(t) + '</span>').join(' ') : esc(second)) + '</p>',
      ok: 'Perbarui',
      cancel: 'Nanti',
      extra: u.critical ? null : { label: 'Lewati versi ini' },
    });
    if (!res) return;
    if (res.r === 'extra') {
      this.settings.skip = u.version;
      this.saveSettings();
      this.setPending(null);
      return;
    }
    if (p.kind === 'shell') {
      toast('Mengunduh pembaruan aplikasi…', 6000);
      try {
        await persist();
        await inv('shell_update_install', { beta: !!this.settings.beta });
      } catch (e) {
        toast('Pembaruan gagal: ' + updMessage(e), 5000);
      }
      return;
    }
    if (!(await this.download(u, false))) return;
    const now = await dialog({
      title: 'Pembaruan siap',
      body: '<p>Versi baru akan dipakai saat Dovira dimuat ulang. Pekerjaan Anda disimpan dulu.</p>',
      ok: 'Muat ulang sekarang',
      cancel: 'Saat dibuka berikutnya',
    });
    if (now) await this.reload();
  },

  async download(u, quiet) {
    try {
      await inv('update_download', { version: u.version, beta: !!this.settings.beta });
    } catch (e) {
      if (!quiet) toast('Unduhan pembaruan gagal: ' + updMessage(e), 5000);
      return false;
    }
    this.settings.last_notes = u.notes || '';
    this.saveSettings();
    this.setPending(null);
    if (quiet) toast('Pembaruan ' + u.version + ' siap · aktif saat Dovira dibuka berikutnya', 4000);
    return true;
  },

  async reload() {
    try { await persist(); } catch (e) { console.error(e); }
    location.replace('boot.html');
  },

  settingsDialog() {
    const s = this.settings, info = this.info || {};
    const v = (x) => esc(x === undefined || x === null || x === '' ? '?' : x);
    const last = Number(s.last_check)
      ? new Date(Number(s.last_check)).toLocaleString('id-ID', { dateStyle: 'medium', timeStyle: 'short' })
      : 'belum pernah';
    const radio = (value, label, hint) => `<label class="ck"><input type="radio" name="um" value="${value}"${s.mode === value ? ' checked' : ''}> <span>${label}</span></label><p class="updhint">${hint}</p>`;
    const whenOpts = [['open', 'Setiap kali Dovira dibuka'], ['hourly', 'Setiap jam'], ['daily', 'Sekali sehari'], ['weekly', 'Sekali seminggu']]
      .map(([val, label]) => `<option value="${val}"${s.when === val ? ' selected' : ''}>${label}</option>`).join('');
    const dayOpts = UPD_DAYS.map((d, i) => `<option value="${i}"${Number(s.day) === i ? ' selected' : ''}>${d}</option>`).join('');
    const body = '<div class="upd">'
      + `<p>Versi isi ${v(info.content_version)} · aplikasi ${v(info.shell_version)} · terakhir dicek: ${esc(last)}</p>`
      + '<div class="updrow"><button class="btn" id="uNow">Cek sekarang</button>'
      + (info.can_rollback ? '<button class="btn" id="uBack">Kembali ke versi lalu</button>' : '')
      + (s.last_notes ? '<button class="btn" id="uNotes">Yang baru</button>' : '') + '</div>'
      + '<h4>Cara memperbarui</h4>'
      + radio('auto', 'Otomatis di latar belakang', 'Unduh &amp; pasang sendiri, aktif saat Dovira dibuka berikutnya. Tidak mengganggu pekerjaan.')
      + radio('ask', 'Tanya saya dulu', 'Muncul pemberitahuan saat ada versi baru, setelah Anda selesai mengetik.')
      + radio('manual', 'Manual saja', 'Hanya saat saya menekan “Cek sekarang” (pembaruan darurat tetap diberitahukan).')
      + '<h4>Waktu pengecekan (saat Dovira terbuka &amp; ada internet)</h4>'
      + `<div class="updrow"><select id="uWhen">${whenOpts}</select><select id="uDay">${dayOpts}</select>`
      + `<input type="time" id="uTime" value="${esc(s.time || '12:00')}"></div>`
      + `<label class="ck"><input type="checkbox" id="uBeta"${s.beta ? ' checked' : ''}> <span>Ikut versi uji coba (beta)</span></label>`
      + '<p class="updhint">Dapat fitur baru lebih awal, mungkin masih ada kekurangan.</p>'
      + '</div>';
    return dialog({
      title: 'Pembaruan', wide: true, ok: 'Simpan', body,
      onOpen: (dlg, close) => {
        const when = dlg.querySelector('#uWhen'), day = dlg.querySelector('#uDay'), time = dlg.querySelector('#uTime');
        const follow = () => {
          day.style.display = when.value === 'weekly' ? '' : 'none';
          time.style.display = when.value === 'daily' || when.value === 'weekly' ? '' : 'none';
        };
        when.addEventListener('change', follow);
        follow();
        dlg.querySelector('#uNow').addEventListener('click', () => { close(null); this.check({ manual: true }); });
        const back = dlg.querySelector('#uBack');
        if (back) back.addEventListener('click', () => { close(null); this.rollback(); });
        const notes = dlg.querySelector('#uNotes');
        if (notes) notes.addEventListener('click', () => { close(null); this.showNotes(); });
      },
    }).then((res) => {
      if (!res || res.r !== 'ok') return;
      const dlg = res.dlg;
      const mode = dlg.querySelector('input[name="um"]:checked');
      s.mode = mode ? mode.value : 'ask';
      s.when = dlg.querySelector('#uWhen').value;
      s.day = Number(dlg.querySelector('#uDay').value);
      s.time = dlg.querySelector('#uTime').value || '12:00';
      const beta = dlg.querySelector('#uBeta').checked;
      if (beta !== !!s.beta) {
        s.beta = beta;
        s.skip = '';
      }
      this.saveSettings();
      this.schedule();
      toast('Pengaturan pembaruan disimpan');
    });
  },

  async rollback() {
    try {
      await inv('bundle_rollback');
    } catch (e) {
      toast(updMessage(e));
      return;
    }
    toast('Kembali ke versi sebelumnya…');
    await this.reload();
  },

  showNotes() {
    const info = this.info || {};
    return dialog({
      title: 'Yang baru di versi ' + (info.content_version || ''),
      ok: null,
      cancel: 'Tutup',
      body: '<p>' + esc(this.settings.last_notes || '').replace(/\r\n|\r|\n/g, '<br>') + '</p>',
    });
  },
};
