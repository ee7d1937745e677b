// Start-up of the page (grows into the full ordered start-up).
function init() {
  decorateStatic();
  const logo = $('.brand .logo');
  const hlogo = $('.hlogo');
  if (logo && hlogo) hlogo.src = logo.src;
  document.body.classList.add('onhome');
  window.__DOVIRA_READY = true;
}

// Runs once the whole joined script has been evaluated, so names declared by later files exist.
queueMicrotask(init);
