// Where the work state lives: the shell's state.json, or this browser's web storage.

const LS = 'dovira-v1';
const LS_OLD = 'tamvela-v1';

// Length of the shortest work-state text this browser refused for lack of room, or null.
let webStoreFull = null;

function isQuotaError(e) {
  return !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);
}

function webStoreGet(key) {
  try { return localStorage.getItem(key); } catch (e) { return null; }
}

const Store = {
  async load() {
    if (SHELL) {
      const text = await inv('state_load');
      return text === null || text === undefined ? null : JSON.parse(text);
    }
    const text = webStoreGet(LS) ?? webStoreGet(LS_OLD);
    return text === null ? null : JSON.parse(text);
  },
  save(text) {
    if (SHELL) return inv('state_save', { data: text });
    // A text at least as long as one the browser refused is not offered again (it would only fail
    // once more after copying megabytes); the stored state stays the last one that fitted.
    if (webStoreFull !== null && text.length >= webStoreFull) {
      throw new DOMException('Penyimpanan browser penuh', 'QuotaExceededError');
    }
    // Written at once, so a save started while the page unloads still lands.
    try {
      localStorage.setItem(LS, text);
    } catch (e) {
      if (isQuotaError(e)) webStoreFull = text.length;
      throw e;
    }
    webStoreFull = null;
    return Promise.resolve(null);
  },
  async backup(text, tag) {
    if (SHELL) return inv('state_backup', { data: text, tag });
    try { localStorage.setItem(LS + '-cadangan-' + tag, text); } catch (e) { /* best effort */ }
    return null;
  },
};
