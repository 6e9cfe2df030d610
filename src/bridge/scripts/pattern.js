;(function () {
  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name]
      if (typeof value === 'object' && value !== null) {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__KAVEO_INTERNALS__, '__KAVEO_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__)
  })
})()
