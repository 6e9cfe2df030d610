// Gives pages window.ipc before any of their own scripts run. The engine's message port is taken
// now, so a page that later replaces window.chrome.webview cannot redirect what window.ipc sends.
(function () {
  const webview = window.chrome.webview;
  const post = webview.postMessage.bind(webview);
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (s) {
        post(s);
      },
    }),
  });
})();
