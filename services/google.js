// Fake Google authorization and token server for the loopback sign-in of the test build.
// GET /o/oauth2/v2/auth redirects straight back to the app's loopback address with a code (the
// user "consents" at once), or with error=access_denied while consent is set to refuse;
// POST /token exchanges that code for an ID token naming the fake Google account.
//
//   node services/google.js [port]       (default: the port of googleAuthBase in the test settings)
//
// Control for tests: POST /__consent {"refuse": true|false}; POST /__account {sub, email, name};
// GET /__exchanges lists the token requests received (their form fields, in order).
'use strict'
const crypto = require('node:crypto')
const { serviceSettings, portOf, serve, listen, send, unsignedJwt } = require('./common')

let refuse = false
let account = { sub: '104242424242424242424', email: 'grace@example.com', name: 'Grace Hopper', email_verified: true }
const codes = new Map() // code → { clientId, redirectUri }
const exchanges = []

const server = serve('google', (req, res, body) => {
  const url = new URL(req.url, 'http://fake')
  if (req.method === 'POST' && url.pathname === '/__consent') {
    refuse = !!body.refuse
    return send(res, 200, {})
  }
  if (req.method === 'POST' && url.pathname === '/__account') {
    account = { ...account, ...body }
    return send(res, 200, {})
  }
  if (req.method === 'GET' && url.pathname === '/__exchanges') return send(res, 200, exchanges)

  if (req.method === 'GET' && url.pathname === '/o/oauth2/v2/auth') {
    const redirect = url.searchParams.get('redirect_uri')
    if (!redirect) return send(res, 400, { error: 'invalid_request' })
    const target = new URL(redirect)
    if (refuse) target.searchParams.set('error', 'access_denied')
    else {
      const code = '4/' + crypto.randomBytes(12).toString('base64url')
      codes.set(code, { clientId: url.searchParams.get('client_id'), redirectUri: redirect })
      target.searchParams.set('code', code)
    }
    if (url.searchParams.has('state')) target.searchParams.set('state', url.searchParams.get('state'))
    res.writeHead(302, { Location: target.toString() })
    return res.end()
  }

  if (req.method === 'POST' && url.pathname === '/token') {
    exchanges.push(Object.keys(body).map((k) => [k, body[k]]))
    const grant = codes.get(body.code)
    if (!grant || body.grant_type !== 'authorization_code' || grant.redirectUri !== body.redirect_uri) {
      return send(res, 400, { error: 'invalid_grant', error_description: 'Bad Request' })
    }
    codes.delete(body.code)
    const iat = Math.floor(Date.now() / 1000)
    const idToken = unsignedJwt({ iss: 'https://accounts.google.com', aud: grant.clientId, iat, exp: iat + 3600, ...account })
    return send(res, 200, { access_token: 'ya29.fake', expires_in: 3599, id_token: idToken, scope: 'openid email profile', token_type: 'Bearer' })
  }
  return send(res, 404, { error: 'not_found' })
})

if (require.main === module) {
  const address = portOf(serviceSettings().googleAuthBase)
  const port = process.argv[2] !== undefined ? Number(process.argv[2]) : address.port
  void listen(server, { host: address.host, port }, 'google')
}

module.exports = { server }
