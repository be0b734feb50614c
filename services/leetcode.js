// Fake of the LeetCode site over HTTPS, on the host and port of leetcodeHost in the test settings,
// with the test-only certificate of services/tls (the test build trusts it for that host alone,
// through QUARN_TEST_TLS_CERT).
//
//   node services/leetcode.js [port]     (default: the port of leetcodeHost)
//
// Pages (each reports its state through /__report, see REPORTER in common.js):
//   GET  /                         home; says whether the visitor is signed in
//   GET  /accounts/login/          a sign-in form; its button posts the fields with fetch, as the site
//                                  does, then goes home (stays when the query holds "stay")
//   POST /accounts/login/          {login, password}: any non-empty pair signs in: sets an HttpOnly
//                                  LEETCODE_SESSION and a readable csrftoken, answers {"ok": true}
//   GET  /problems/<slug>/         a problem page (title attributes, one more added 300 ms after load)
//   POST /graphql                  the recent-accepted query only: without a valid LEETCODE_SESSION
//                                  cookie {"errors":[{"message":"User is not signed in."}]}; another
//                                  query {"errors":[{"message":"Unknown query."}]}; otherwise the
//                                  user's list (POST /__ac) cut to `limit`
//
// Control and inspection for tests:
//   POST /__ac {"<username>": [{id, title, titleSlug, timestamp}, ...]}   sets accepted lists
//   POST /__hold {"ms": n}         delays each /graphql answer by n ms (0: none)
//   GET  /__requests               the /graphql and sign-in requests: {path, cookie names, body}
//   POST /__reset                  built-in lists, no sessions, no delay, no requests, no reports
//   GET  /__reports, /__views, /__live, POST /__reports/reset: see pageReports in common.js
'use strict'
const crypto = require('node:crypto')
const fs = require('node:fs')
const https = require('node:https')
const path = require('node:path')
const { serviceSettings, portOf, route, listen, send, pageReports, page } = require('./common')

const TLS = path.join(__dirname, 'tls')
const QUERY =
  'query recentAcSubmissions($username: String!, $limit: Int!) {\n' +
  '  recentAcSubmissionList(username: $username, limit: $limit) {\n' +
  '    id\n    title\n    titleSlug\n    timestamp\n  }\n}'

function builtInLists() {
  const now = Math.floor(Date.now() / 1000)
  return {
    ada_codes: [
      { id: '901', title: 'Two Sum', titleSlug: 'two-sum', timestamp: String(now - 120) },
      { id: '900', title: 'Valid Parentheses', titleSlug: 'valid-parentheses', timestamp: String(now - 86400) },
    ],
  }
}

let lists = builtInLists()
let sessions = new Set()
let holdMs = 0
let requests = []
let reports = pageReports()

function cookies(req) {
  const out = {}
  for (const part of String(req.headers.cookie || '').split(';')) {
    const at = part.indexOf('=')
    if (at > 0) out[part.slice(0, at).trim()] = part.slice(at + 1).trim()
  }
  return out
}

const html = (res, text, status = 200) => {
  res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8' })
  res.end(text)
}

// The fields sit at fixed places below the probe's banner (at most 40% of an 800-pixel window), so
// a test can click and type into them with xdotool: the user name at (240, 440), the password at
// (240, 500), the button at (140, 560), in window coordinates.
const FIELD = 'position:absolute;left:40px;width:400px;height:36px;font:18px sans-serif'
const LOGIN = page(
  'Sign in - LeetCode',
  `<h1 style="position:absolute;top:340px;left:40px;margin:0">Sign in</h1>
<form id="login" onsubmit="return false">
  <input id="id_login" name="login" placeholder="Username" style="${FIELD};top:422px">
  <input id="id_password" name="password" type="password" placeholder="Password" style="${FIELD};top:482px">
  <button id="signin" type="button" style="${FIELD};top:542px;width:200px">Sign In</button>
</form>
<p id="outcome" style="position:absolute;top:600px;left:40px"></p>
<script>
document.getElementById('signin').addEventListener('click', function () {
  var body = { login: document.getElementById('id_login').value, password: document.getElementById('id_password').value }
  fetch('/accounts/login/', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
    .then(function (r) { return r.json() })
    .then(function (a) {
      document.getElementById('outcome').textContent = a.ok ? 'Signed in' : 'Sign-in failed'
      if (a.ok && !/[?&]stay/.test(location.search)) setTimeout(function () { location.href = '/' }, 300)
    })
})
</script>`,
)

function problem(slug) {
  return page(
    `${slug} - LeetCode`,
    `<div id="app"><h1 title="${slug}">Problem ${slug}</h1>
<p title="Statement">Given an array of integers, return the indices of the two numbers that add up to a target.</p>
<a href="/problems/${slug}/description/" title="Description">Description</a></div>
<script>setTimeout(function () { var s = document.createElement('span'); s.id = 'late';
  s.setAttribute('title', 'Added later'); s.textContent = 'late'; document.body.appendChild(s) }, 300)</script>`,
  )
}

const handler = async (req, res, body) => {
  const url = new URL(req.url, 'https://localhost')
  if (reports.handle(req, res, url, body)) return
  const jar = cookies(req)
  const signedIn = sessions.has(jar.LEETCODE_SESSION)
  if (req.method === 'GET' && url.pathname === '/__requests') return send(res, 200, requests)
  if (req.method === 'POST' && url.pathname === '/__ac') {
    Object.assign(lists, body)
    return send(res, 200, { ok: true })
  }
  if (req.method === 'POST' && url.pathname === '/__hold') {
    holdMs = Number(body.ms) || 0
    return send(res, 200, { ok: true })
  }
  if (req.method === 'POST' && url.pathname === '/__reset') {
    lists = builtInLists()
    sessions = new Set()
    holdMs = 0
    requests = []
    reports = pageReports()
    return send(res, 200, { ok: true })
  }
  if (url.pathname === '/accounts/login/' || url.pathname === '/accounts/login') {
    if (req.method === 'GET') return html(res, LOGIN)
    if (req.method === 'POST') {
      requests.push({ path: '/accounts/login/', cookies: Object.keys(jar), fields: Object.keys(body) })
      if (!body.login || !body.password) return send(res, 400, { ok: false })
      const token = crypto.randomBytes(16).toString('hex')
      sessions.add(token)
      res.setHeader('Set-Cookie', [
        `LEETCODE_SESSION=${token}; Path=/; HttpOnly; Secure; SameSite=Lax`,
        `csrftoken=${crypto.randomBytes(8).toString('hex')}; Path=/; Secure; SameSite=Lax`,
      ])
      return send(res, 200, { ok: true })
    }
  }
  if (req.method === 'POST' && url.pathname === '/graphql') {
    requests.push({ path: '/graphql', cookies: Object.keys(jar), body })
    if (holdMs > 0) await new Promise((go) => setTimeout(go, holdMs))
    if (!signedIn) return send(res, 200, { errors: [{ message: 'User is not signed in.' }] })
    if (body.query !== QUERY) return send(res, 200, { errors: [{ message: 'Unknown query.' }] })
    const vars = body.variables || {}
    const list = (lists[String(vars.username || '').toLowerCase()] || []).slice(0, Number(vars.limit) || 0)
    return send(res, 200, { data: { recentAcSubmissionList: list } })
  }
  if (req.method === 'GET') {
    const m = url.pathname.match(/^\/problems\/([a-z0-9-]+)\/?/)
    if (m) return html(res, problem(m[1]))
    if (url.pathname === '/') {
      return html(
        res,
        page(
          'LeetCode',
          `<p id="state">${signedIn ? 'Signed in' : 'Signed out'}</p><a href="/accounts/login/">Sign in</a>`,
        ),
      )
    }
  }
  send(res, 404, { error: 'not found' })
}

const server = https.createServer(
  { key: fs.readFileSync(path.join(TLS, 'leetcode-key.pem')), cert: fs.readFileSync(path.join(TLS, 'leetcode.pem')) },
  route('leetcode', handler),
)

function start(port) {
  const at = portOf(serviceSettings().leetcodeHost)
  return listen(server, { host: at.host, port: port ?? at.port }, 'leetcode')
}

module.exports = { server, start, QUERY }

if (require.main === module) {
  void start(process.argv[2] ? Number(process.argv[2]) : undefined).then(() => console.log('ready'))
}
