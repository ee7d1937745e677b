// Until the interface languages are part of the page, texts show as written (Indonesian).
function trS(s) {
  return s;
}
