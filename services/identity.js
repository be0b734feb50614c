// Fake identity service: the Identity Toolkit and secure-token REST subset that the web SDK uses
// through its emulator setting — e-mail sign-up and sign-in, account look-up and update, the
// password-reset mail, Google sign-in with an ID token, and token refresh. Accounts live in memory;
// with a state folder (start.js --state <dir>, or --state <dir> here) the accounts and their refresh
// tokens are also kept in <dir>/identity.json, so a user stays signed in across restarts. Passwords
// are kept only as salted scrypt hashes.
//
//   node services/identity.js [port] [--state <dir>]   (default port: identityEmulator in the settings)
//
// Inspection for tests: GET /__accounts lists the accounts; GET /__oob lists the reset mails sent.
'use strict'
const crypto = require('node:crypto')
const { serviceSettings, portOf, serve, listen, send, unsignedJwt, jwtClaims } = require('./common')
const { stateFile } = require('./state')

const settings = serviceSettings()
const projectId = settings.firebase.projectId

const accounts = new Map() // localId → account
const refreshTokens = new Map() // refresh token → { localId, provider }
const oobMails = []
let store = null // the state file, when the accounts are kept between runs

const now = () => Date.now()
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/

function passwordHash(password) {
  const salt = crypto.randomBytes(16)
  return { salt: salt.toString('base64'), hash: crypto.scryptSync(String(password), salt, 32).toString('base64') }
}

function passwordMatches(account, password) {
  if (!account.password) return false
  const expected = Buffer.from(account.password.hash, 'base64')
  const given = crypto.scryptSync(String(password), Buffer.from(account.password.salt, 'base64'), expected.length)
  return crypto.timingSafeEqual(expected, given)
}

function save() {
  if (store) store.save({ accounts: [...accounts.values()], refreshTokens: [...refreshTokens.entries()] })
}

const isText = (v) => typeof v === 'string'
function readable(state) {
  const account = (a) =>
    a && isText(a.localId) && isText(a.email) && Array.isArray(a.providers) &&
    (a.password === null || (a.password && isText(a.password.salt) && isText(a.password.hash)))
  const token = (t) => Array.isArray(t) && isText(t[0]) && t[1] && isText(t[1].localId)
  return state && Array.isArray(state.accounts) && state.accounts.every(account) &&
    Array.isArray(state.refreshTokens) && state.refreshTokens.every(token)
}

/** Keeps the accounts in `dir` from now on, starting from those saved there. */
function persistTo(dir) {
  store = stateFile(dir, 'identity.json', 'identity')
  const saved = store.load(readable)
  if (!saved) return
  for (const a of saved.accounts) accounts.set(a.localId, a)
  for (const [t, entry] of saved.refreshTokens) refreshTokens.set(t, entry)
}

function fail(res, message) {
  send(res, 400, { error: { code: 400, message, errors: [{ message, domain: 'global', reason: 'invalid' }] } })
}

function byEmail(email) {
  for (const a of accounts.values()) if (a.email === email) return a
  return null
}

function newAccount(fields) {
  const account = {
    localId: crypto.randomBytes(14).toString('base64url'),
    email: '',
    password: null,
    displayName: undefined,
    photoUrl: undefined,
    emailVerified: false,
    providers: [],
    createdAt: now(),
    lastLoginAt: now(),
    ...fields,
  }
  accounts.set(account.localId, account)
  return account
}

function idToken(account, provider) {
  const iat = Math.floor(now() / 1000)
  const identities = {}
  for (const p of account.providers) identities[p.providerId === 'password' ? 'email' : p.providerId] = [p.rawId]
  return unsignedJwt({
    iss: `https://securetoken.google.com/${projectId}`,
    aud: projectId,
    auth_time: iat,
    user_id: account.localId,
    sub: account.localId,
    iat,
    exp: iat + 3600,
    email: account.email || undefined,
    email_verified: account.emailVerified,
    name: account.displayName,
    firebase: { identities, sign_in_provider: provider },
  })
}

function tokens(account, provider) {
  const refreshToken = crypto.randomBytes(24).toString('base64url')
  refreshTokens.set(refreshToken, { localId: account.localId, provider })
  save()
  return { idToken: idToken(account, provider), refreshToken, expiresIn: '3600' }
}

function userInfo(account) {
  return {
    localId: account.localId,
    email: account.email || undefined,
    emailVerified: account.emailVerified,
    displayName: account.displayName,
    photoUrl: account.photoUrl,
    passwordHash: account.password ? 'fakeHash' : undefined,
    passwordUpdatedAt: account.password ? account.createdAt : undefined,
    providerUserInfo: account.providers.map((p) => ({
      providerId: p.providerId,
      rawId: p.rawId,
      federatedId: p.rawId,
      email: account.email || undefined,
      displayName: account.displayName,
      photoUrl: account.photoUrl,
    })),
    validSince: String(Math.floor(account.createdAt / 1000)),
    createdAt: String(account.createdAt),
    lastLoginAt: String(account.lastLoginAt),
    lastRefreshAt: new Date(account.lastLoginAt).toISOString(),
  }
}

function accountOfToken(token) {
  const claims = jwtClaims(token)
  return claims ? accounts.get(claims.user_id) ?? null : null
}

const handlers = {
  'accounts:signUp'(body, res) {
    const email = String(body.email || '').toLowerCase()
    if (!EMAIL.test(email)) return fail(res, 'INVALID_EMAIL')
    if (byEmail(email)) return fail(res, 'EMAIL_EXISTS')
    if (String(body.password || '').length < 6) return fail(res, 'WEAK_PASSWORD : Password should be at least 6 characters')
    const account = newAccount({ email, password: passwordHash(body.password), providers: [{ providerId: 'password', rawId: email }] })
    if (body.displayName) account.displayName = body.displayName
    send(res, 200, { kind: 'identitytoolkit#SignupNewUserResponse', localId: account.localId, email, ...tokens(account, 'password') })
  },

  'accounts:signInWithPassword'(body, res) {
    const email = String(body.email || '').toLowerCase()
    if (!EMAIL.test(email)) return fail(res, 'INVALID_EMAIL')
    const account = byEmail(email)
    if (!account || !passwordMatches(account, body.password ?? '')) return fail(res, 'INVALID_LOGIN_CREDENTIALS')
    account.lastLoginAt = now()
    send(res, 200, {
      kind: 'identitytoolkit#VerifyPasswordResponse',
      localId: account.localId,
      email,
      displayName: account.displayName ?? '',
      registered: true,
      ...tokens(account, 'password'),
    })
  },

  'accounts:lookup'(body, res) {
    const account = accountOfToken(body.idToken)
    if (!account) return fail(res, 'INVALID_ID_TOKEN')
    send(res, 200, { kind: 'identitytoolkit#GetAccountInfoResponse', users: [userInfo(account)] })
  },

  'accounts:update'(body, res) {
    const account = accountOfToken(body.idToken)
    if (!account) return fail(res, 'INVALID_ID_TOKEN')
    if (body.password !== undefined) {
      if (String(body.password).length < 6) return fail(res, 'WEAK_PASSWORD : Password should be at least 6 characters')
      account.password = passwordHash(body.password)
      if (!account.providers.some((p) => p.providerId === 'password')) account.providers.push({ providerId: 'password', rawId: account.email })
    }
    if (body.displayName !== undefined) account.displayName = body.displayName
    if (body.photoUrl !== undefined) account.photoUrl = body.photoUrl
    for (const attribute of body.deleteAttribute || []) {
      if (attribute === 'DISPLAY_NAME') account.displayName = undefined
      if (attribute === 'PHOTO_URL') account.photoUrl = undefined
    }
    save()
    const info = userInfo(account)
    const answer = { kind: 'identitytoolkit#SetAccountInfoResponse', ...info }
    if (body.returnSecureToken) Object.assign(answer, tokens(account, jwtClaims(body.idToken)?.firebase?.sign_in_provider || 'password'))
    send(res, 200, answer)
  },

  'accounts:sendOobCode'(body, res) {
    const email = String(body.email || '').toLowerCase()
    if (!EMAIL.test(email)) return fail(res, 'INVALID_EMAIL')
    if (!byEmail(email)) return fail(res, 'EMAIL_NOT_FOUND')
    oobMails.push({ requestType: body.requestType, email, at: now() })
    send(res, 200, { kind: 'identitytoolkit#GetOobConfirmationCodeResponse', email })
  },

  'accounts:signInWithIdp'(body, res) {
    const form = new URLSearchParams(String(body.postBody || ''))
    if (form.get('providerId') !== 'google.com') return fail(res, 'INVALID_PROVIDER_ID')
    const google = jwtClaims(form.get('id_token'))
    if (!google || !google.sub) return fail(res, 'INVALID_IDP_RESPONSE : the id token could not be read')
    const rawId = String(google.sub)
    let account = [...accounts.values()].find((a) => a.providers.some((p) => p.providerId === 'google.com' && p.rawId === rawId))
    let isNewUser = false
    if (!account) {
      const email = String(google.email || '').toLowerCase()
      account = (email && byEmail(email)) || null
      if (account) account.providers.push({ providerId: 'google.com', rawId })
      else {
        account = newAccount({ email, displayName: google.name, emailVerified: !!google.email_verified, providers: [{ providerId: 'google.com', rawId }] })
        isNewUser = true
      }
    }
    account.lastLoginAt = now()
    send(res, 200, {
      kind: 'identitytoolkit#VerifyAssertionResponse',
      federatedId: `https://accounts.google.com/${rawId}`,
      providerId: 'google.com',
      localId: account.localId,
      email: account.email,
      emailVerified: account.emailVerified,
      displayName: account.displayName,
      oauthIdToken: form.get('id_token'),
      rawUserInfo: JSON.stringify({ sub: rawId, email: google.email, name: google.name }),
      isNewUser,
      ...tokens(account, 'google.com'),
    })
  },
}

const server = serve('identity', (req, res, body) => {
  const url = new URL(req.url, 'http://fake')
  if (req.method === 'GET' && url.pathname === '/__accounts') {
    return send(res, 200, [...accounts.values()].map(userInfo))
  }
  if (req.method === 'GET' && url.pathname === '/__oob') return send(res, 200, oobMails)
  if (req.method === 'POST' && url.pathname === '/__reset') {
    accounts.clear()
    refreshTokens.clear()
    oobMails.length = 0
    save()
    return send(res, 200, {})
  }
  if (req.method === 'POST' && url.pathname === '/securetoken.googleapis.com/v1/token') {
    const entry = body.grant_type === 'refresh_token' ? refreshTokens.get(body.refresh_token) : undefined
    const account = entry && accounts.get(entry.localId)
    if (!account) return fail(res, 'INVALID_REFRESH_TOKEN')
    const id = idToken(account, entry.provider)
    return send(res, 200, {
      access_token: id,
      expires_in: '3600',
      token_type: 'Bearer',
      refresh_token: body.refresh_token,
      id_token: id,
      user_id: account.localId,
      project_id: projectId,
    })
  }
  const match = /^\/identitytoolkit\.googleapis\.com\/v1\/(accounts:[A-Za-z]+)$/.exec(url.pathname)
  const handler = match && req.method === 'POST' ? handlers[match[1]] : undefined
  if (!handler) return send(res, 404, { error: { code: 404, message: `no fake for ${req.method} ${url.pathname}` } })
  return handler(body, res)
})

if (require.main === module) {
  const args = process.argv.slice(2)
  const at = args.indexOf('--state')
  if (at >= 0) persistTo(args.splice(at, 2)[1])
  const address = portOf(settings.identityEmulator)
  const port = args[0] !== undefined ? Number(args[0]) : address.port
  void listen(server, { host: address.host, port }, 'identity')
}

module.exports = { server, accounts, persistTo }
