// Links that should leave the application (target "_blank", or Ctrl or Shift held) are not
// followed in the web view: the click is cancelled and the host is asked to open the address.
// Bubbling phase, so every handler of the page has had its say first.
window.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
  // The composed path reaches into shadow trees, where e.target would stop at the host.
  var a = e.composedPath().find(function (n) {
    return n instanceof Node && n.nodeName.toUpperCase() === 'A';
  });
  if (!a || !a.href) return;
  if (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
  var url = new URL(a.href);
  if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
  e.preventDefault();
  // Not awaited: the page goes on whatever the host answers.
  window.__KAVEO_INTERNALS__.invoke('plugin:opener|open_url', { url: url });
});
