// Sends invocation messages to the host. The invoke key lives only in this function scope:
// no page-visible function mentions it in its source, so a page cannot read it back.
;(function () {
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const invokeKey = __TEMPLATE_invoke_key__

  __RAW_process_ipc_message_fn__

  // Set once a custom-protocol request fails; the rest of this document then posts messages.
  let customProtocolIpcFailed = false

  // Engines that take POST bodies on custom schemes carry every call that way; elsewhere only
  // the channel-data fetch, whose answer is a raw body.
  function usesCustomProtocol(cmd) {
    return osName === 'linux' || osName === 'windows' || cmd === fetchChannelDataCommand
  }

  function readResponse(response, callback, error) {
    const callbackId = response.headers.get('Kaveo-Response') === 'ok' ? callback : error
    const contentType = (response.headers.get('content-type') || '').split(',')[0]
    let body
    switch (contentType) {
      case 'application/json':
        body = response.json()
        break
      case 'text/plain':
        body = response.text()
        break
      default:
        body = response.arrayBuffer()
    }
    return body.then((data) => [callbackId, data])
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed && usesCustomProtocol(cmd)) {
      const { contentType, data } = processIpcMessage(payload)
      const pageHeaders = options && options.headers
      let headers
      if (pageHeaders) {
        headers = new Headers(pageHeaders)
        // Set after the page's own headers, so a page cannot override them.
        headers.set('Content-Type', contentType)
        headers.set('Kaveo-Callback', callback)
        headers.set('Kaveo-Error', error)
        headers.set('Kaveo-Invoke-Key', invokeKey)
      } else {
        // The usual call has no headers of its own: a plain record spares building a Headers
        // object that fetch then copies, a cost that showed in every round trip.
        headers = {
          'Content-Type': contentType,
          'Kaveo-Callback': callback,
          'Kaveo-Error': error,
          'Kaveo-Invoke-Key': invokeKey
        }
      }

      fetch(window.__KAVEO_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers
      })
        .then((response) => readResponse(response, callback, error))
        .then(
          ([callbackId, data]) => {
            window.__KAVEO_INTERNALS__.runCallback(callbackId, data)
          },
          (e) => {
            console.warn(
              'IPC custom protocol failed, Kaveo will now use the postMessage interface instead',
              e
            )
            customProtocolIpcFailed = true
            // The message carries the options only on this path, and they may not serialise;
            // a retry that cannot be sent fails the call, as a first try that cannot does.
            try {
              sendIpcMessage(message)
            } catch (retryError) {
              window.__KAVEO_INTERNALS__.runCallback(error, retryError)
            }
          }
        )
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: {
          ...options,
          customProtocolIpcBlocked: customProtocolIpcFailed
        },
        payload,
        __KAVEO_INVOKE_KEY__: invokeKey
      })
      window.ipc.postMessage(data)
    }
  }

  Object.defineProperty(window.__KAVEO_INTERNALS__, 'postMessage', {
    value: (message) => sendIpcMessage(message)
  })
})()
