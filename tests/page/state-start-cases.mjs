// A work state holding a long document whose markup carries active content (the page test and the
// shell test of a start with it).

// Stored markup with active content in its first slice, its middle and its end; each bit would set
// window.__pwned or carry the word "pwned" into the page if it ever went in uncleaned.
export function storedMarkup(paras) {
  const bad = [
    '<script>window.__pwned = "script"</script>',
    '<p>awal <img src="x" onerror="window.__pwned = \'img\'"> <a href="javascript:window.__pwned=\'a\'">tautan</a></p>',
    '<p onclick="window.__pwned = \'p\'" style="background:url(http://pwned.invalid/x.png)"><b onmouseover="window.__pwned = \'b\'">tebal</b></p>',
    '<iframe srcdoc="<script>parent.__pwned=1</script>"></iframe><svg><script>window.__pwned = "svg"</script></svg>',
  ];
  const out = [bad[0], bad[1]];
  for (let i = 0; i < paras; i++) {
    out.push(`<p>Paragraf ${i} berisi teks biasa yang cukup panjang untuk diuji.</p>`);
    if (i === paras >> 1) out.push(bad[2], bad[3], bad[0]);
  }
  out.push(bad[3], bad[1]);
  return out.join('');
}

export const stateOf = (html) => JSON.stringify({ schema: 3, recent: [
  { id: 'panjang1', app: 'doc', title: 'Panjang', at: 1700000000000, data: { title: 'Panjang', html } },
  { id: 'lain1', app: 'doc', title: 'Lain', at: 1600000000000, data: { title: 'Lain', html: '<p>catatan lain</p>' } },
] });

// Run in the page: puts the caret at the end of the paragraph whose text starts with the given words.
export function caretAtEndOf(start) {
  const pg = document.getElementById('page');
  const last = [...pg.querySelectorAll('p')].find((p) => p.textContent.startsWith(start));
  pg.focus();
  const r = document.createRange();
  r.selectNodeContents(last);
  r.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(r);
  return true;
}
