// Drag regions: a left mouse-down on an element marked "data-kaveo-drag-region" moves the
// window (double click toggles maximised) instead of reaching the page.
const osName = __TEMPLATE_os_name__
const attribute = 'data-kaveo-drag-region'

const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const clickableRoles = new Set([
  'button',
  'link',
  'menuitem',
  'tab',
  'checkbox',
  'radio',
  'switch',
  'option'
])

function isClickable(element) {
  if (clickableTags.has(element.tagName)) {
    return true
  }
  const contentEditable = element.getAttribute('contenteditable')
  if (contentEditable !== null && contentEditable !== 'false') {
    return true
  }
  const tabIndex = element.getAttribute('tabindex')
  if (tabIndex !== null && tabIndex !== '-1') {
    return true
  }
  const role = element.getAttribute('role')
  return role !== null && clickableRoles.has(role)
}

// Walks from the target upward; the nearest element that says something decides.
function isDragRegion(event) {
  const path = event.composedPath()
  for (const entry of path) {
    if (!(entry instanceof HTMLElement)) {
      continue
    }
    const value = entry.getAttribute(attribute)
    if (value === null) {
      if (isClickable(entry)) {
        return false
      }
      continue
    }
    if (value === 'false') {
      return false
    }
    if (value === 'deep') {
      return true
    }
    if (value === '' || value === 'true') {
      return entry === path[0]
    }
  }
  return false
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
    return
  }
  event.preventDefault()
  event.stopImmediatePropagation()

  if (event.detail === 2 && osName === 'macos') {
    // There the window toggles on release, as the system's own title bar does.
    document.addEventListener(
      'mouseup',
      () => window.__KAVEO_INTERNALS__.invoke('plugin:window|internal_toggle_maximize'),
      { once: true }
    )
    return
  }
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
  window.__KAVEO_INTERNALS__.invoke('plugin:window|' + command)
})
