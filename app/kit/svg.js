// SVG text drawn into a PNG: charts and the watermarks of imported documents become ordinary
// pictures. The SVG is loaded as an image from a data URL (so it can fetch nothing and run nothing)
// and drawn at twice its size for sharp printing.

function svgToPng(svg, w, h) {
  return new Promise((resolve, reject) => {
    const W = Math.max(1, Math.round(w));
    const H = Math.max(1, Math.round(h));
    const img = new Image();
    img.onload = () => {
      let c;
      try {
        c = document.createElement('canvas');
        c.width = 2 * W;
        c.height = 2 * H;
        const g = c.getContext('2d');
        g.scale(2, 2);
        g.drawImage(img, 0, 0, W, H);
      } catch (e) {
        reject(e);
        return;
      }
      const direct = () => {
        try { resolve(c.toDataURL('image/png')); } catch (e) { reject(e); }
      };
      // The engine's own asynchronous encoder is several times faster than toDataURL; the data URL
      // is made from its bytes.
      if (typeof c.toBlob !== 'function' || typeof FileReader !== 'function') { direct(); return; }
      try {
        c.toBlob((blob) => {
          if (!blob) { direct(); return; }
          const fr = new FileReader();
          fr.onload = () => (typeof fr.result === 'string' && fr.result.startsWith('data:image/png') ? resolve(fr.result) : direct());
          fr.onerror = direct;
          fr.readAsDataURL(blob);
        }, 'image/png');
      } catch (e) {
        direct();
      }
    };
    img.onerror = () => reject(new Error('gambar SVG tidak bisa digambar'));
    try {
      img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
    } catch (e) {
      // A lone surrogate cannot be written into the URL.
      reject(e);
    }
  });
}
