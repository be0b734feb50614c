// On the judge's mirror, a "temporarily unavailable" placeholder page is swapped for the same
// address on the main host, without a history entry.
;(function () {
  var MIRROR = __QUARN_MIRROR_HOST__
  var MAIN = __QUARN_MAIN_HOST__
  try {
    if (!MIRROR || location.hostname !== MIRROR) return
  } catch (e) {
    return
  }
  function check() {
    try {
      var body = document.body
      if (!body) return false
      var text = (body.innerText || body.textContent || '').trim()
      if (text.length < 200 && body.children.length < 5 && /^temporarily unavailable/i.test(text)) {
        location.replace(location.href.replace('//' + MIRROR, '//' + MAIN))
        return true
      }
    } catch (e) {}
    return false
  }
  try {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', function () {
        if (check()) return
        var count = 0
        var timer = setInterval(function () {
          count++
          if (check() || count > 10) clearInterval(timer)
        }, 300)
      })
    } else {
      check()
    }
  } catch (e) {}
})()
