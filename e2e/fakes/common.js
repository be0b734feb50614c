// Shared pieces of the fake outside services: settings, CORS, body parsing, unsigned tokens.
'use strict'
const fs = require('node:fs')
const path = require('node:path')

const ROOT = path.resolve(__dirname, '..', '..')

/** The test build's settings: config/settings.json overlaid by config/settings.test.json. */
function testSettings() {
  const read = (name) => JSON.parse(fs.readFileSync(path.join(ROOT, 'config', name), 'utf8'))
  return { ...read('settings.json'), ...read('settings.test.json') }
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
  const http = require('node:http')
  return http.createServer(async (req, res) => {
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
  })
}

function listen(server, { host, port }, name) {
  return new Promise((resolve) => {
    server.listen(port, host, () => {
      console.log(`[${name}] listening on http://${host}:${server.address().port}`)
      resolve(server)
    })
  })
}

module.exports = { testSettings, portOf, serve, listen, send, unsignedJwt, jwtClaims }
