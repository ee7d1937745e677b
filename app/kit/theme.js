// Light, dark or follow the desktop; the choice lives in web storage and on the root element.

const THEME_KEY = 'dvr-theme';

function getTheme() {
  try {
    const t = localStorage.getItem(THEME_KEY);
    return t === 'dark' || t === 'auto' || t === 'light' ? t : 'light';
  } catch (e) {
    return 'light';
  }
}

function applyTheme(t) {
  const v = t === 'dark' || t === 'auto' ? t : 'light';
  try { localStorage.setItem(THEME_KEY, v); } catch (e) { /* storage unavailable: the choice lasts this page */ }
  if (v === 'auto') document.documentElement.removeAttribute('data-theme');
  else document.documentElement.setAttribute('data-theme', v);
}

function themeDlg() {
  const cur = getTheme();
  const opt = (v, label, sw) => `<label class="thopt"><input type="radio" name="theme" value="${v}"${cur === v ? ' checked' : ''}>`
    + `<span class="thsw" style="background:${sw}"></span><span>${esc(label)}</span></label>`;
  return dialog({
    title: 'Tampilan aplikasi',
    ok: null,
    cancel: 'Tutup',
    body: '<div class="thopts">' + opt('light', 'Terang', '#f5f4f1') + opt('dark', 'Gelap', '#222327')
      + opt('auto', 'Ikut sistem', 'linear-gradient(90deg,#f5f4f1 50%,#222327 50%)') + '</div>',
    onOpen(dlg) {
      dlg.addEventListener('change', (e) => {
        if (e.target && e.target.name === 'theme') applyTheme(e.target.value);
      });
    },
  });
}
