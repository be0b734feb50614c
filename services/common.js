// Shared pieces of the local services: settings, CORS, body parsing, unsigned tokens.
'use strict'
const fs = require('node:fs')
const path = require('node:path')

const ROOT = path.resolve(__dirname, '..')

/**
 * The settings of the build the services stand in for: config/settings.json overlaid by the file
 * named by QUARN_SERVICE_SETTINGS (start.js --settings sets it), else by config/settings.test.json.
 */
function serviceSettings() {
  const read = (file) => JSON.parse(fs.readFileSync(file, 'utf8'))
  const overlay = process.env.QUARN_SERVICE_SETTINGS || path.join(ROOT, 'config', 'settings.test.json')
  return { ...read(path.join(ROOT, 'config', 'settings.json')), ...read(overlay) }
}

function portOf(address) {
  const text = String(address)
  const url = text.includes('://') ? new URL(text) : new URL('http://' + text)
  return { host: url.hostname, port: Number(url.port) }
}

// The pages run on the app's own scheme, so every answer allows any origin and answers preflights.
function cors(req, res) {
  res.setHeader('Access-Control-Allow-Origin', req.headers.origin || '*')
  res.setHeader('Vary', 'Origin')
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PATCH, DELETE, OPTIONS')
  res.setHeader('Access-Control-Allow-Headers', req.headers['access-control-request-headers'] || '*')
  res.setHeader('Access-Control-Max-Age', '600')
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = []
    req.on('data', (c) => chunks.push(c))
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')))
    req.on('error', reject)
  })
}

/** JSON, or a form body as an object; an empty body is {}. */
function parseBody(text, contentType = '') {
  if (!text) return {}
  if (contentType.includes('application/x-www-form-urlencoded')) return Object.fromEntries(new URLSearchParams(text))
  return JSON.parse(text)
}

function send(res, status, value) {
  const body = typeof value === 'string' ? value : JSON.stringify(value)
  res.writeHead(status, { 'Content-Type': typeof value === 'string' ? 'text/html; charset=utf-8' : 'application/json' })
  res.end(body)
}

const b64url = (value) => Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url')

/** An unsigned JWT, as the identity service's emulator issues them. */
function unsignedJwt(claims) {
  return `${b64url({ alg: 'none', typ: 'JWT' })}.${b64url(claims)}.`
}

function jwtClaims(token) {
  const parts = String(token || '').split('.')
  if (parts.length !== 3) return null
  try {
    return JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'))
  } catch {
    return null
  }
}

/** Runs `handler(req, res, body)` behind CORS and a catch-all; GET /__health answers "ok". */
function serve(name, handler) {
  return require('node:http').createServer(route(name, handler))
}

/** The request listener of `serve`, for a server of another kind (HTTPS). */
function route(name, handler) {
  return async (req, res) => {
    cors(req, res)
    if (req.method === 'OPTIONS') {
      res.writeHead(204)
      res.end()
      return
    }
    if (req.method === 'GET' && req.url === '/__health') {
      send(res, 200, { ok: true, service: name })
      return
    }
    try {
      const text = await readBody(req)
      const body = parseBody(text, req.headers['content-type'])
      await handler(req, res, body)
    } catch (e) {
      console.error(`[${name}] ${req.method} ${req.url}: ${e && e.stack ? e.stack : e}`)
      if (!res.headersSent) send(res, 500, { error: { code: 500, message: String(e) } })
    }
  }
}

// What a fake outside page tells its server about itself: its address, the user agent it was
// loaded with, whether the dark style is on (the root's data-quarn-dark and the stored
// __quarn_dark), how many elements still carry a title attribute, the probe's banner text and
// the body's background. It posts that on load and every 500 ms, and holds the event stream
// /__live open for as long as the page lives, so the server can count live views.
const REPORTER = `<script>
;(function () {
  var view = Math.random().toString(36).slice(2) + Date.now().toString(36)
  function state() {
    var stored = null
    try { stored = localStorage.getItem('__quarn_dark') } catch (e) {}
    var probe = document.getElementById('__quarn_probe')
    return {
      view: view,
      address: location.href,
      userAgent: navigator.userAgent,
      dark: document.documentElement.getAttribute('data-quarn-dark'),
      storedDark: stored,
      titlesLeft: document.querySelectorAll('[title]').length,
      // the element the problem pages add a moment after they start (#late)
      late: !!document.getElementById('late'),
      probe: probe ? probe.innerText : null,
      background: document.body ? getComputedStyle(document.body).backgroundColor : null,
      cookies: document.cookie,
      focused: (document.activeElement && document.activeElement.id) || null,
    }
  }
  function send() {
    try {
      fetch('/__report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(state()) }).catch(function () {})
    } catch (e) {}
  }
  send()
  setInterval(send, 500)
  // a focus change is told at once, so a test that clicked into a field knows when it may type
  document.addEventListener('focusin', send)
  try { new EventSource('/__live') } catch (e) {}
})()
</script>`

/**
 * The server side of REPORTER: POST /__report keeps each view's latest report, GET /__reports lists
 * them (newest first), GET /__live is the event stream a page holds open, GET /__views answers
 * {live, peak} (streams open now, most open at once since the last reset), POST /__reports/reset
 * forgets the reports and sets the peak to the streams open now. `handle` answers true when the
 * request was one of these.
 */
function pageReports() {
  const reports = new Map()
  let live = 0
  let peak = 0
  function handle(req, res, url, body) {
    if (req.method === 'POST' && url.pathname === '/__report') {
      reports.delete(body.view)
      reports.set(body.view, { ...body, host: req.headers.host, at: Date.now() })
      send(res, 200, { ok: true })
      return true
    }
    if (req.method === 'GET' && url.pathname === '/__reports') {
      send(res, 200, [...reports.values()].reverse())
      return true
    }
    if (req.method === 'POST' && url.pathname === '/__reports/reset') {
      reports.clear()
      peak = live
      send(res, 200, { ok: true })
      return true
    }
    if (req.method === 'GET' && url.pathname === '/__views') {
      send(res, 200, { live, peak })
      return true
    }
    if (req.method === 'GET' && url.pathname === '/__live') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' })
      res.write(': open\n\n')
      live += 1
      peak = Math.max(peak, live)
      const beat = setInterval(() => res.write(': beat\n\n'), 5000)
      let open = true
      const gone = () => {
        if (!open) return
        open = false
        live -= 1
        clearInterval(beat)
      }
      req.on('close', gone)
      res.on('close', gone)
      return true
    }
    return false
  }
  return { handle }
}

function page(title, body, head = '') {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${head}</head><body>${body}${REPORTER}</body></html>`
}

function listen(server, { host, port }, name) {
  return new Promise((resolve, reject) => {
    const failed = (e) => reject(new Error(`${name} cannot listen on ${host}:${port}: ${e.message}`))
    server.once('error', failed)
    server.listen(port, host, () => {
      server.off('error', failed)
      console.log(`[${name}] listening on http://${host}:${server.address().port}`)
      resolve(server)
    })
  })
}

module.exports = {
  serviceSettings,
  portOf,
  serve,
  route,
  listen,
  send,
  unsignedJwt,
  jwtClaims,
  pageReports,
  page,
  REPORTER,
}
