;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__

  const callbacks = new Map()

  // Drawn from the system's generator a batch at a time: one draw per id was a call into the
  // engine that every invoke paid twice. The ids stay random.
  const idBatch = new Uint32Array(64)
  let nextInBatch = idBatch.length

  function uid() {
    if (nextInBatch === idBatch.length) {
      window.crypto.getRandomValues(idBatch)
      nextInBatch = 0
    }
    return idBatch[nextInBatch++]
  }

  function transformCallback(callback, once) {
    // Ids are random, so with many calls in flight two can meet; a taken id would orphan the
    // earlier call's callback, so draw again.
    let identifier = uid()
    while (callbacks.has(identifier)) {
      identifier = uid()
    }
    callbacks.set(identifier, (data) => {
      if (once) {
        callbacks.delete(identifier)
      }
      return callback && callback(data)
    })
    return identifier
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[Kaveo] Couldn't find callback id ${id}. This can happen when the page is reloaded while the host is still working on an asynchronous operation.`
      )
    }
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  // Calls made before the dispatch function exists wait here for it.
  const queuedMessages = []
  let waitingForIpc = false

  function sendQueuedWhenReady() {
    if (window.__KAVEO_INTERNALS__.ipc) {
      waitingForIpc = false
      for (const message of queuedMessages.splice(0)) {
        send(message)
      }
    } else {
      setTimeout(sendQueuedWhenReady, 50)
    }
  }

  // A message that cannot be built or sent (a BigInt or a cycle in the payload, a header name
  // that Headers refuses) is never answered: its error callback runs at once, which rejects the
  // call and drops both of its callbacks instead of keeping them for the document's life.
  function send(message) {
    try {
      window.__KAVEO_INTERNALS__.ipc(message)
    } catch (e) {
      runCallback(message.error, e)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((reason) => {
        reject(reason)
        unregisterCallback(callback)
      }, true)

      const message = { cmd, callback, error, payload, options }
      if (window.__KAVEO_INTERNALS__.ipc) {
        send(message)
      } else {
        queuedMessages.push(message)
        if (!waitingForIpc) {
          waitingForIpc = true
          setTimeout(sendQueuedWhenReady, 50)
        }
      }
    })
  }

  const internals = window.__KAVEO_INTERNALS__
  const define = (name, value) => Object.defineProperty(internals, name, { value })
  define('convertFileSrc', convertFileSrc)
  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)
  define('invoke', invoke)
})()
