// Gives pages window.ipc before any of their own scripts run. The message handler is taken now,
// so a page that later replaces window.webkit cannot redirect what window.ipc sends.
(function () {
  const handler = window.webkit.messageHandlers.ipc;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (s) {
        handler.postMessage(s);
      },
    }),
  });
})();
