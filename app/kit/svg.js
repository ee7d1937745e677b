// SVG text drawn into a PNG: charts and the watermarks of imported documents become ordinary
// pictures. The SVG is loaded as an image from a data URL (so it can fetch nothing and run nothing)
// and drawn at twice its size for sharp printing.

function svgToPng(svg, w, h) {
  return new Promise((resolve, reject) => {
    const W = Math.max(1, Math.round(w));
    const H = Math.max(1, Math.round(h));
    const img = new Image();
    img.onload = () => {
      try {
        const c = document.createElement('canvas');
        c.width = 2 * W;
        c.height = 2 * H;
        const g = c.getContext('2d');
        g.scale(2, 2);
        g.drawImage(img, 0, 0, W, H);
        resolve(c.toDataURL('image/png'));
      } catch (e) {
        reject(e);
      }
    };
    img.onerror = () => reject(new Error('gambar SVG tidak bisa digambar'));
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
  });
}
