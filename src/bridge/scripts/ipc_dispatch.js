;(function () {
  const pattern = window.__KAVEO_INTERNALS__.__KAVEO_PATTERN__.pattern
  const isolationOrigin = __TEMPLATE_isolation_origin__

  // The isolation pattern hands every message to a sandboxed frame of the isolation origin,
  // which posts it back once it has vetted it; only that origin's answers are forwarded.
  let isolationFrame = null
  if (pattern === 'isolation' && isolationOrigin !== '') {
    window.addEventListener('message', (event) => {
      if (event.origin === isolationOrigin && event.source === isolationFrame?.contentWindow) {
        window.__KAVEO_INTERNALS__.postMessage(event.data)
      }
    })
    document.addEventListener('DOMContentLoaded', () => {
      isolationFrame = document.createElement('iframe')
      isolationFrame.src = isolationOrigin
      isolationFrame.style.display = 'none'
      isolationFrame.setAttribute('sandbox', 'allow-scripts')
      document.body.appendChild(isolationFrame)
    })
  }

  function ipc(message) {
    if (pattern === 'brownfield') {
      window.__KAVEO_INTERNALS__.postMessage(message)
    } else if (pattern === 'isolation') {
      isolationFrame?.contentWindow?.postMessage(message, isolationOrigin)
    } else if (pattern === 'error') {
      console.error(
        'Kaveo IPC found a Kaveo Pattern, but it was an error. Check for other log messages to find the cause.'
      )
    } else {
      console.error('Kaveo IPC did not find a Kaveo Pattern that it understood.')
    }
  }

  Object.defineProperty(window.__KAVEO_INTERNALS__, 'ipc', { value: Object.freeze(ipc) })
})()
