;(function () {
  // Runs the page callbacks of the listeners |ids| of one event; the host calls it only for
  // listeners it registered in the store.
  function dispatchEvent(eventData, ids) {
    const store = window['__internal_unstable_listeners_object_id__'] || {}
    const listeners = store[eventData.event] || {}
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__KAVEO_INTERNALS__.runCallback(listener.handlerId, eventData)
      }
    }
  }

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: dispatchEvent
  })
})()
