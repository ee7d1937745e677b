// Where the work state lives: the shell's state.json, or this browser's web storage.

const LS = 'dovira-v1';
const LS_OLD = 'tamvela-v1';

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
    // Written at once, so a save started while the page unloads still lands.
    localStorage.setItem(LS, text);
    return Promise.resolve(null);
  },
  async backup(text, tag) {
    if (SHELL) return inv('state_backup', { data: text, tag });
    try { localStorage.setItem(LS + '-cadangan-' + tag, text); } catch (e) { /* best effort */ }
    return null;
  },
};
