// Alt+Left and Alt+Right go back and forward, unless the page cancelled the keydown: the engine
// reports arrow keys as handled whatever the page did, so this looks at the event itself. It
// runs in a script world of its own, out of pages' reach: a page cannot see or call its message
// handler, and the events it makes up itself (not trusted) are ignored.
(function () {
  const handler = window.webkit.messageHandlers.historyKey;
  const directions = {ArrowLeft: 'back', ArrowRight: 'forward'};
  window.addEventListener('keydown', function (event) {
    const direction = directions[event.key];
    if (!direction || !event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey ||
        event.metaKey) {
      return;
    }
    // Decided once every listener of the page has had the event.
    setTimeout(function () {
      if (!event.defaultPrevented) {
        handler.postMessage(direction);
      }
    }, 0);
  }, true);
})();
