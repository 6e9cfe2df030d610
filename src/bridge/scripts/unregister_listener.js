function unregisterListener(event, eventId) {
  const store = window['__internal_unstable_listeners_object_id__'] || {}
  const listeners = store[event]
  if (listeners) {
    window.__KAVEO_INTERNALS__.unregisterCallback(listeners[eventId]?.handlerId)
  }
}
