// The notes tool's own icons, shared by the notes view and the sticky-note page.

const NI = {
  bell: '<path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0"/>',
  pin: '<path d="M9 4h6l-1 6 3 3H7l3-3zM12 13v7"/>',
  chk: '<rect x="3" y="4" width="6" height="6" rx="1"/><path d="M4.5 7l1.2 1.2L8 5.8M12 7h9M3 14h6v6H3zM12 17h9"/>',
  sticky: '<path d="M4 4h16v11l-5 5H4zM15 20v-5h5"/>',
  label: '<path d="M3 12V4h8l10 10-8 8zM7.5 7.5h.01"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  dot: '<circle cx="12" cy="12" r="7" fill="currentColor"/>',
  top: '<path d="M5 4h14M12 20V8M7 13l5-5 5 5"/>',
  open: '<path d="M14 4h6v6M20 4l-9 9M18 14v6H4V6h6"/>',
  close: '<path d="M6 6l12 12M18 6L6 18"/>',
  note: '<path d="M6 3h9l4 4v14H6zM9 11h7M9 15h7"/>',
  box: '<path d="M3 5h18v4H3zM5 9v11h14V9M10 13h4"/>',
  trash: '<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/>',
  tpl: '<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M8 8h8M8 12h8M8 16h4"/>',
  gear: '<circle cx="12" cy="12" r="3"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1"/>',
  save: '<path d="M12 4v11M7 10l5 5 5-5M5 20h14"/>',
  more: '<circle cx="5" cy="12" r="1.6" fill="currentColor"/><circle cx="12" cy="12" r="1.6" fill="currentColor"/><circle cx="19" cy="12" r="1.6" fill="currentColor"/>',
  h: '<path d="M6 4v16M18 4v16M6 12h12"/>',
  ul: '<path d="M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01"/>',
  ol: '<path d="M10 6h10M10 12h10M10 18h10M4 5l1.5-1V9M3.5 13.5c0-1 .8-1.5 1.5-1.5s1.5.5 1.5 1.4c0 1-3 2.6-3 3.6h3"/>',
  link: '<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>',
  img: '<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="10" r="2"/><path d="M21 16l-5-5-9 9"/>',
  mon: '<rect x="3" y="4" width="18" height="12" rx="1.5"/><path d="M12 16v4M8 20h8"/>',
};

const nIc = (k) => `<svg class="i" viewBox="0 0 24 24" aria-hidden="true">${NI[k] || ''}</svg>`;
