// Dark theme for an outside page: a style sheet scoped by html[data-quarn-dark], switched by
// window.__quarnApplyTheme and remembered per site in localStorage "__quarn_dark" ("1" / "0").
;(function () {
  var DARK_CSS = __QUARN_DARK_CSS__
  var INITIAL = __QUARN_INITIAL_DARK__
  function readPref() {
    try {
      var v = window.localStorage.getItem('__quarn_dark')
      if (v !== null) return v === '1'
    } catch (e) {}
    return INITIAL
  }
  function apply(dark) {
    try {
      var root = document.documentElement
      var style = document.getElementById('__quarn_dark_style')
      if (dark) {
        if (!style) {
          style = document.createElement('style')
          style.id = '__quarn_dark_style'
          ;(document.head || root).appendChild(style)
        }
        style.textContent = DARK_CSS
        root.setAttribute('data-quarn-dark', '1')
      } else {
        if (style) style.textContent = ''
        root.removeAttribute('data-quarn-dark')
      }
      window.__quarnDark = dark
      try {
        window.localStorage.setItem('__quarn_dark', dark ? '1' : '0')
      } catch (e) {}
    } catch (e) {}
  }
  try {
    window.__quarnApplyTheme = apply
    var last = readPref()
    apply(last)
    document.addEventListener('DOMContentLoaded', function () {
      apply(readPref())
    })
    var polls = 0
    var timer = setInterval(function () {
      polls++
      var now = readPref()
      if (now !== last) {
        last = now
        apply(now)
      } else if (now) {
        apply(true)
      }
      if (polls > 40) clearInterval(timer)
    }, 150)
  } catch (e) {}
})()
