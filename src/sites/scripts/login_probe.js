// Diagnostics of the LeetCode sign-in, shown in a banner over the page: which login requests the
// page makes and what they carry, by names and lengths only; no value ever appears.
;(function () {
  var HOST = __QUARN_LEETCODE_HOST__
  try {
    var here = location.host
    if (here !== HOST && !here.endsWith('.' + HOST)) return
  } catch (e) {
    return
  }
  var SECRET_FIELD = /pass|turnstile|captcha|token|csrf/i
  var SECRET_HEADER = /uuuserid|csrf|authorization|random-uuid/i
  var queue = []
  function banner() {
    var el = document.getElementById('__quarn_probe')
    if (el || !document.body) return el
    el = document.createElement('div')
    el.id = '__quarn_probe'
    el.style.cssText =
      'position:fixed;top:0;left:0;right:0;z-index:2147483647;max-height:40vh;overflow:auto;background:#1b1e24;' +
      'color:#e6e8ec;font:12px monospace;border-bottom:2px solid #f59e0b;white-space:pre-wrap;padding:4px 8px'
    var close = document.createElement('button')
    close.textContent = 'x'
    close.style.cssText = 'float:right'
    close.onclick = function () {
      el.remove()
    }
    el.appendChild(close)
    document.body.appendChild(el)
    return el
  }
  function show(text) {
    queue.push(text)
    flush()
  }
  function flush() {
    var el = banner()
    if (!el) return
    while (queue.length) {
      var block = document.createElement('div')
      block.textContent = queue.shift()
      el.appendChild(block)
    }
  }
  document.addEventListener('DOMContentLoaded', flush)
  function named(names, pattern, values) {
    if (!names.length) return '(none)'
    return names
      .map(function (n) {
        return pattern.test(n) ? n + '(len ' + String((values && values[n]) || '').length + ')' : n
      })
      .join(', ')
  }
  function describeBody(body) {
    try {
      if (body === undefined || body === null) return 'body: none'
      if (typeof body === 'string') {
        if (body.charAt(0) === '{') {
          try {
            var obj = JSON.parse(body)
            var vals = {}
            Object.keys(obj).forEach(function (k) {
              vals[k] = typeof obj[k] === 'string' ? obj[k] : JSON.stringify(obj[k])
            })
            return 'json: ' + named(Object.keys(obj), SECRET_FIELD, vals)
          } catch (e) {
            return 'json(unparsed, len ' + body.length + ')'
          }
        }
        body = new URLSearchParams(body)
      }
      if (body instanceof URLSearchParams || body instanceof FormData) {
        var keys = []
        var values = {}
        body.forEach(function (v, k) {
          keys.push(k)
          values[k] = typeof v === 'string' ? v : ''
        })
        return (body instanceof FormData ? 'formdata: ' : 'urlencoded: ') + named(keys, SECRET_FIELD, values)
      }
      return 'body: ' + Object.prototype.toString.call(body)
    } catch (e) {
      return 'body: <unreadable>'
    }
  }
  function cookieNames() {
    try {
      var names = document.cookie
        .split(';')
        .map(function (c) {
          return c.split('=')[0].trim()
        })
        .filter(Boolean)
      return names.length ? names.join(', ') : '(none)'
    } catch (e) {
      return '<blocked>'
    }
  }
  function summary(method, url, body, headers) {
    var names = Object.keys(headers || {})
    show(
      '[quarn] --> ' + method + ' ' + url + '\n  ' + describeBody(body) + '\n  hdrs: ' +
        named(names, SECRET_HEADER, headers) + '\n  cookies: ' + cookieNames(),
    )
  }
  function isLogin(url) {
    return String(url).indexOf('/accounts/login') !== -1
  }
  function answer(status, text) {
    show('[quarn] <-- HTTP ' + status + '\n  length ' + text.length)
  }
  show('[quarn] login probe active (QUARN_EMBED_NET_DEBUG=1)')
  try {
    var realFetch = window.fetch
    window.fetch = function (input, init) {
      var url = typeof input === 'string' ? input : (input && input.url) || String(input)
      var method = String((init && init.method) || (input && input.method) || 'GET')
      var login = isLogin(url)
      if (login && method.toUpperCase() === 'POST') {
        var headers = {}
        try {
          new Headers((init && init.headers) || {}).forEach(function (v, k) {
            headers[k] = v
          })
        } catch (e) {}
        summary(method, url, init && init.body, headers)
      }
      return realFetch.apply(this, arguments).then(
        function (res) {
          if (login && method.toUpperCase() === 'POST') {
            res
              .clone()
              .text()
              .then(
                function (t) {
                  answer(res.status, t)
                },
                function () {
                  show('[quarn] <-- HTTP ' + res.status + ' (body unreadable)')
                },
              )
          }
          return res
        },
        function (err) {
          if (login) show('[quarn] <-- NETWORK ERROR ' + err)
          throw err
        },
      )
    }
  } catch (e) {}
  try {
    var open = XMLHttpRequest.prototype.open
    var setHeader = XMLHttpRequest.prototype.setRequestHeader
    var send = XMLHttpRequest.prototype.send
    XMLHttpRequest.prototype.open = function (method, url) {
      this.__quarn = { method: String(method), url: String(url), headers: {} }
      return open.apply(this, arguments)
    }
    XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
      if (this.__quarn) this.__quarn.headers[name] = value
      return setHeader.apply(this, arguments)
    }
    XMLHttpRequest.prototype.send = function (body) {
      var info = this.__quarn
      if (info && info.method.toUpperCase() === 'POST' && isLogin(info.url)) {
        summary(info.method, info.url, body, info.headers)
        var xhr = this
        this.addEventListener('loadend', function () {
          try {
            answer(xhr.status, String(xhr.responseText || ''))
          } catch (e) {
            show('[quarn] <-- HTTP ' + xhr.status + ' (body unreadable)')
          }
        })
      }
      return send.apply(this, arguments)
    }
  } catch (e) {}
})()
