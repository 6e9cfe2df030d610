Object.defineProperty(window, 'isKaveo', { value: true })

if (!('__KAVEO_INTERNALS__' in window)) {
  Object.defineProperty(window, '__KAVEO_INTERNALS__', { value: { plugins: {} } })
}
