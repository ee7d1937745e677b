// What a picture's header says about it, read without decoding the picture (no DOM: the reader
// worker uses it too).

// The pixel size a picture's header declares ({w, h}), or null when the header does not say it
// plainly: an unknown or broken header, an SVG, or a JPEG with Exif data (its orientation may turn
// the picture, which only a decode applies). Reading it spares decoding the whole picture.
function imageSize(u8) {
  const n = u8.length;
  const be16 = (i) => (u8[i] << 8) | u8[i + 1];
  const le16 = (i) => u8[i] | (u8[i + 1] << 8);
  const le24 = (i) => u8[i] | (u8[i + 1] << 8) | (u8[i + 2] << 16);
  const be32 = (i) => ((u8[i] << 24) >>> 0) + ((u8[i + 1] << 16) | (u8[i + 2] << 8) | u8[i + 3]);
  const ok = (w, h) => (w > 0 && h > 0 ? { w, h } : null);
  const tag = (i, s) => { for (let k = 0; k < s.length; k++) if (u8[i + k] !== s.charCodeAt(k)) return false; return true; };
  if (n >= 24 && tag(0, '\x89PNG\r\n\x1a\n') && tag(12, 'IHDR')) return ok(be32(16), be32(20));
  if (n >= 10 && (tag(0, 'GIF87a') || tag(0, 'GIF89a'))) return ok(le16(6), le16(8));
  if (n >= 26 && tag(0, 'BM')) {
    const w = u8[18] | (u8[19] << 8) | (u8[20] << 16) | (u8[21] << 24);
    const h = u8[22] | (u8[23] << 8) | (u8[24] << 16) | (u8[25] << 24);
    return ok(Math.abs(w), Math.abs(h));
  }
  if (n >= 30 && tag(0, 'RIFF') && tag(8, 'WEBP')) {
    if (tag(12, 'VP8 ') && u8[23] === 0x9d && u8[24] === 0x01 && u8[25] === 0x2a) return ok(le16(26) & 0x3fff, le16(28) & 0x3fff);
    if (tag(12, 'VP8L') && u8[20] === 0x2f) {
      const b = u8[21] | (u8[22] << 8) | (u8[23] << 16) | (u8[24] << 24);
      return ok((b & 0x3fff) + 1, ((b >>> 14) & 0x3fff) + 1);
    }
    if (tag(12, 'VP8X')) return ok(le24(24) + 1, le24(27) + 1);
    return null;
  }
  if (n >= 4 && u8[0] === 0xff && u8[1] === 0xd8) {
    let i = 2;
    while (i + 4 <= n) {
      if (u8[i] !== 0xff) return null;
      const m = u8[i + 1];
      if (m === 0xff) { i++; continue; }
      if (m === 0x01 || (m >= 0xd0 && m <= 0xd7)) { i += 2; continue; }
      if (m === 0xd9 || m === 0xda) return null;
      const len = be16(i + 2);
      if (len < 2) return null;
      if (m === 0xe1 && i + 10 <= n && tag(i + 4, 'Exif')) return null;
      if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc) return i + 9 <= n ? ok(be16(i + 7), be16(i + 5)) : null;
      i += 2 + len;
    }
  }
  return null;
}

// Pictures within this size are kept as they are; larger ones are drawn smaller and encoded again.
function imageKept(w, h, bytes, type, max = 1600) {
  return w <= max && h <= max && bytes < 900000 && /png|jpeg|jpg|gif/.test(String(type || '').toLowerCase());
}
