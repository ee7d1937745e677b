// Icon drawings: the inside of a 24 by 24 stroked drawing per name.

const IC = {
  lsp: '<path d="M11 6h9M11 12h9M11 18h9M5 4v16M3 6l2-2 2 2M3 18l2 2 2-2"/>',
  shapes: '<rect x="3" y="11" width="9" height="9" rx="1"/><circle cx="16" cy="8" r="5"/>',
  line: '<path d="M4 20L20 4M14 4h6v6"/>',
  table: '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M3 10h18M3 15h18M9 4v16M15 4v16"/>',
  ol: '<path d="M10 6h10M10 12h10M10 18h10M4 5l1.5-1V9M3.5 13.5c0-1 .8-1.5 1.5-1.5s1.5.5 1.5 1.4c0 1-3 2.6-3 3.6h3"/>',
  rot: '<path d="M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5"/>',
  anim: '<path d="M5 19L19 5M12 5h7v7"/><circle cx="6" cy="6" r="1.5"/><circle cx="18" cy="18" r="1.5"/>',
  brush: '<path d="M4 20c3 0 5-1.5 5-4a2.5 2.5 0 0 0-5 0c0 1.5-.5 3-2 4M9 14l10-10 2 2-10 10"/>',
  filter: '<path d="M3 5h18l-7 8v6l-4 2v-8z"/>',
  wrap: '<path d="M4 6h16M4 12h13a3 3 0 0 1 0 6h-5M14 16l-2 2 2 2M4 18h4"/>',
  merge: '<rect x="3" y="5" width="18" height="14" rx="1.5"/><path d="M7 12h10M7 12l2.5-2.5M7 12l2.5 2.5M17 12l-2.5-2.5M17 12l-2.5 2.5"/>',
  bAll: '<rect x="4" y="4" width="16" height="16"/><path d="M12 4v16M4 12h16"/>',
  bOut: '<rect x="4" y="4" width="16" height="16"/><path d="M12 8v.01M12 12v.01M12 16v.01M8 12h.01M16 12h.01" stroke-dasharray="1 3"/>',
  bThick: '<rect x="4" y="4" width="16" height="16" stroke-width="3.2"/>',
  bIn: '<path d="M12 4v16M4 12h16"/><rect x="4" y="4" width="16" height="16" stroke-dasharray="1 3"/>',
  bB: '<path d="M4 20h16"/><rect x="4" y="4" width="16" height="12" stroke-dasharray="1 3"/>',
  bBT: '<path d="M4 20h16" stroke-width="3.2"/><rect x="4" y="4" width="16" height="12" stroke-dasharray="1 3"/>',
  bTD: '<path d="M4 4h16M4 19h16M4 21h16"/><path d="M4 8v8M20 8v8" stroke-dasharray="1 3"/>',
  bLD: '<path d="M4 4l16 16"/><rect x="4" y="4" width="16" height="16" stroke-dasharray="1 3"/>',
  bRD: '<path d="M20 4L4 20"/><rect x="4" y="4" width="16" height="16" stroke-dasharray="1 3"/>',
  bOD: '<path d="M4 18h16M4 21h16"/><rect x="4" y="4" width="16" height="10" stroke-dasharray="1 3"/>',
  bBD: '<path d="M4 17h16M4 20h16"/><path d="M4 4h16M4 4v10M20 4v10" stroke-dasharray="1 3"/>',
  bT: '<path d="M4 4h16"/><rect x="4" y="8" width="16" height="12" stroke-dasharray="1 3"/>',
  bL: '<path d="M4 4v16"/><rect x="8" y="4" width="12" height="16" stroke-dasharray="1 3"/>',
  bR: '<path d="M20 4v16"/><rect x="4" y="4" width="12" height="16" stroke-dasharray="1 3"/>',
  bTB: '<path d="M4 4h16M4 20h16"/><path d="M4 8v8M20 8v8" stroke-dasharray="1 3"/>',
  bAllT: '<rect x="4" y="4" width="16" height="16" stroke-width="3.2"/><path d="M12 4v16M4 12h16"/>',
  bNone: '<rect x="4" y="4" width="16" height="16" stroke-dasharray="1 3"/><path d="M12 4v16M4 12h16" stroke-dasharray="1 3"/>',
  undo: '<path d="M9 14L4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3"/>',
  redo: '<path d="M15 14l5-5-5-5M20 9H10a6 6 0 0 0 0 12h3"/>',
  al: '<path d="M4 6h16M4 10h10M4 14h16M4 18h10"/>',
  ac: '<path d="M4 6h16M7 10h10M4 14h16M7 18h10"/>',
  ar: '<path d="M4 6h16M10 10h10M4 14h16M10 18h10"/>',
  aj: '<path d="M4 6h16M4 10h16M4 14h16M4 18h16"/>',
  ul: '<path d="M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01"/>',
  indent: '<path d="M10 6h10M10 12h10M10 18h10M3 8l4 4-4 4"/>',
  outdent: '<path d="M10 6h10M10 12h10M10 18h10M7 8l-4 4 4 4"/>',
  link: '<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>',
  image: '<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="10" r="2"/><path d="M21 16l-5-5-9 9"/>',
  hr: '<path d="M3 12h18M6 7h12M6 17h12" />',
  pb: '<path d="M6 3v5h12V3M6 21v-5h12v5M3 12h2M8 12h2M14 12h2M19 12h2"/>',
  clear: '<path d="M6 5h12M12 5l-3 14M4 20l16-16"/>',
  search: '<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>',
  print: '<path d="M7 9V3h10v6M7 17H4v-8h16v8h-3M7 14h10v7H7z"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  trash: '<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/>',
  x: '<path d="M6 6l12 12M18 6L6 18"/>',
  copy: '<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V5a1 1 0 0 0-1-1H5a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h3"/>',
  paste: '<path d="M9 4h6v3H9zM9 5H6v16h12V5h-3"/>',
  cut: '<circle cx="6" cy="18" r="3"/><circle cx="18" cy="18" r="3"/><path d="M8 16L18 3M16 16L6 3"/>',
  chart: '<path d="M4 20h16M7 17v-6M12 17V6M17 17v-9"/>',
  sortA: '<path d="M7 4v16M3 16l4 4 4-4M14 6h6M14 11h4M14 16h2"/>',
  sortD: '<path d="M7 4v16M3 16l4 4 4-4M14 6h2M14 11h4M14 16h6"/>',
  play: '<path d="M7 4l13 8-13 8z"/>',
  up: '<path d="M12 20V4M5 11l7-7 7 7"/>',
  down: '<path d="M12 4v16M5 13l7 7 7-7"/>',
  front: '<rect x="8" y="8" width="12" height="12" rx="1.5"/><path d="M16 8V4H4v12h4"/>',
  back: '<rect x="4" y="4" width="12" height="12" rx="1.5"/><path d="M16 8h4v12H8v-4"/>',
  text: '<path d="M5 6V4h14v2M12 4v16M9 20h6"/>',
  rect: '<rect x="3" y="6" width="18" height="12"/>',
  round: '<rect x="3" y="6" width="18" height="12" rx="4"/>',
  ellipse: '<ellipse cx="12" cy="12" rx="9" ry="6"/>',
  rowAdd: '<rect x="3" y="4" width="18" height="8" rx="1"/><path d="M12 15v6M9 18h6"/>',
  rowDel: '<rect x="3" y="4" width="18" height="8" rx="1"/><path d="M9 18h6"/>',
  colAdd: '<rect x="4" y="3" width="8" height="18" rx="1"/><path d="M18 9v6M15 12h6"/>',
  colDel: '<rect x="4" y="3" width="8" height="18" rx="1"/><path d="M15 12h6"/>',
  border: '<rect x="4" y="4" width="16" height="16"/><path d="M12 4v16M4 12h16" stroke-dasharray="1 3"/>',
};

const ICON_NS = 'http://www.w3.org/2000/svg';
function icon(name) {
  const svg = document.createElementNS(ICON_NS, 'svg');
  svg.setAttribute('class', 'i');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  if (Object.prototype.hasOwnProperty.call(IC, name)) svg.innerHTML = IC[name];
  return svg;
}

// The static markup names its icons in data-i; buttons known only by a title get it as their label.
function decorateStatic(root = document) {
  for (const el of root.querySelectorAll('[data-i]')) {
    if (el.querySelector(':scope > svg.i')) continue;
    el.insertBefore(icon(el.getAttribute('data-i')), el.firstChild);
  }
  for (const el of root.querySelectorAll('[title]')) {
    if (!el.hasAttribute('aria-label') && !el.hasAttribute('aria-labelledby')) el.setAttribute('aria-label', el.getAttribute('title'));
  }
}
