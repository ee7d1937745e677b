// Fonts offered in the font menus, in menu order, each with the families that stand in for it.

const FONTS = [
  ['Calibri', 'Carlito, sans-serif'],
  ['Arial', '"Liberation Sans", Arimo, Helvetica, sans-serif'],
  ['Times New Roman', '"Liberation Serif", Tinos, Times, serif'],
  ['Cambria', 'Caladea, Georgia, serif'],
  ['Verdana', '"DejaVu Sans", sans-serif'],
  ['Tahoma', '"DejaVu Sans", sans-serif'],
  ['Segoe UI', 'Roboto, "Noto Sans", sans-serif'],
  ['Georgia', 'serif'],
  ['Garamond', '"EB Garamond", serif'],
  ['Book Antiqua', '"Palatino Linotype", Palatino, serif'],
  ['Bookman Old Style', 'serif'],
  ['Palatino Linotype', 'Palatino, serif'],
  ['Century Gothic', '"URW Gothic", sans-serif'],
  ['Trebuchet MS', 'sans-serif'],
  ['Franklin Gothic Medium', 'sans-serif'],
  ['Candara', 'sans-serif'],
  ['Corbel', 'sans-serif'],
  ['Constantia', 'serif'],
  ['Comic Sans MS', '"Comic Neue", cursive'],
  ['Arial Narrow', '"Liberation Sans Narrow", sans-serif'],
  ['Arial Black', 'sans-serif'],
  ['Impact', 'sans-serif'],
  ['Courier New', '"Liberation Mono", Cousine, monospace'],
  ['Consolas', '"DejaVu Sans Mono", monospace'],
  ['Lucida Console', 'monospace'],
  ['Noto Sans', 'sans-serif'],
  ['Roboto', 'sans-serif'],
  ['Open Sans', 'sans-serif'],
  ['Ubuntu', 'sans-serif'],
  ['DejaVu Sans', 'sans-serif'],
];

const FSIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72];

// A font-family value that is safe inside a style attribute or rule, whatever the name holds.
function fontCSS(name) {
  const clean = String(name === null || name === undefined ? '' : name).replace(/["\\<>;{}]/g, '');
  const f = FONTS.find((p) => p[0] === String(name));
  return '"' + clean + '", ' + (f ? f[1] : 'sans-serif');
}
