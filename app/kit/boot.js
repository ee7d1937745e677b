// Placeholder start-up until the frame lands: shows the product name and marks the page ready.
document.getElementById('app').textContent = 'Dovira';
window.__DOVIRA_READY = true;
