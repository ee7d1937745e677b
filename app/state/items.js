// The work-item bookkeeping (CUR, OPEN, TABS, DIRTY, UNSAVED, ORIG and their helpers) is kept by
// the tabs code. The bridge and the auto-save reach it only through these, so they also run in a
// page that shows no items yet.

function itemCur(a) {
  return typeof CUR === 'object' && CUR && CUR[a] !== undefined ? CUR[a] : null;
}

function itemTab(id) {
  if (typeof TABS !== 'object' || !TABS) return null;
  return (TABS instanceof Map ? TABS.get(id) : TABS[id]) || null;
}

function itemFlag(table, a) {
  return !!(table && typeof table === 'object' && table[a]);
}

function itemsOnHome() {
  if (typeof onHome === 'function') return !!onHome();
  return document.body.classList.contains('onhome');
}

function itemMarkClean(a) {
  if (typeof markClean === 'function') markClean(a);
}

function itemBlank(a, d) {
  if (typeof isBlank === 'function') return !!isBlank(a, d);
  return d === null || d === undefined;
}

function itemTitleOf(a, d) {
  if (typeof itemTitle === 'function') return String(itemTitle(a, d));
  return d && typeof d.title === 'string' ? d.title : '';
}

function itemSanitize(a, d) {
  if (typeof sanitizeApp === 'function') return sanitizeApp(a, d);
  return sanitizeState({ [a]: d })[a];
}

// Whether leaving now would lose file changes: the shown non-blank item of an app, or a background tab.
function itemsAnyUnsaved(withTabs = true) {
  const unsaved = typeof UNSAVED === 'object' && UNSAVED ? UNSAVED : {};
  for (const a of ['doc', 'sheet', 'deck']) {
    if (itemCur(a) !== null && unsaved[a] && !itemBlank(a, S[a])) return true;
  }
  if (withTabs && typeof TABS === 'object' && TABS) {
    const recs = TABS instanceof Map ? [...TABS.values()] : Object.values(TABS);
    if (recs.some((t) => t && t.unsaved)) return true;
  }
  return false;
}
