// Fake of the judge: its API under /api and its problem pages, on the host and port of codeforcesSite
// in the test settings, and the same server on the mirror host (codeforcesMirrorHost, same port).
//
//   node services/codeforces.js [port]     (default: the port of codeforcesSite)
//
// API (the judge's own answer shapes; unknown handles answer 400 with a JSON "FAILED" body, as the
// judge does):
//   GET /api/user.info?handles=<h>                 {"status":"OK","result":[profile]}
//   GET /api/user.rating?handle=<h>                {"status":"OK","result":[rating change, ...]}
//   GET /api/user.status?handle=<h>&from=&count=   {"status":"OK","result":[submission, ...]}, newest
//                                                  first, `from` 1-based, `count` of them
// A user with `ratingFails` answers user.rating with a 503 web page.
//
// Problem pages: /contest/<id>/problem/<index> and /problemset/problem/<id>/<index> answer a page laid
// out as the judge's (statement, samples, elements with title attributes, one more added 300 ms after
// load), reporting its state through /__report (see REPORTER in common.js). On the mirror host every
// problem page is the judge's short "Temporarily unavailable" placeholder, unless its query holds
// "normal" (then the usual page). Any other path answers 404.
//
// Control and inspection for tests:
//   GET  /__requests            the API requests received: {method, query, userAgent, host}
//   POST /__users {"<handle>": {info, ratings, submissions, ratingFails}}   sets those users (handles
//                               are matched without letter case); {"<handle>": null} removes one
//   POST /__reset               the built-in users again, no requests, no reports
//   GET  /__reports, /__views, /__live, POST /__reports/reset: see pageReports in common.js
'use strict'
const { serviceSettings, portOf, serve, listen, send, pageReports, page } = require('./common')

const NOW_S = Math.floor(Date.now() / 1000)

function builtInUsers() {
  return {
    byte_wrangler: {
      info: {
        handle: 'Byte_Wrangler',
        rating: 1684,
        maxRating: 1720,
        rank: 'expert',
        maxRank: 'expert',
        titlePhoto: 'https://userpic.example/byte.jpg',
        avatar: 'https://userpic.example/byte-small.jpg',
      },
      ratings: [
        { contestId: 1990, contestName: 'Round 1', rank: 812, oldRating: 1500, newRating: 1590 },
        { contestId: 1995, contestName: 'Round 2', rank: 321, oldRating: 1590, newRating: 1684 },
      ],
      submissions: [
        { id: 3005, creationTimeSeconds: NOW_S - 60, verdict: 'OK', problem: { contestId: 1999, index: 'D' } },
        {
          id: 3004,
          creationTimeSeconds: NOW_S - 3600,
          verdict: 'WRONG_ANSWER',
          problem: { contestId: 1999, index: 'C' },
        },
        { id: 3003, creationTimeSeconds: NOW_S - 86400, verdict: 'OK', problem: { contestId: 4, index: 'A' } },
        { id: 3002, creationTimeSeconds: NOW_S - 2 * 86400, verdict: 'OK', problem: { index: 'A' } },
      ],
    },
    rating_down: {
      info: { handle: 'Rating_Down', rating: 1200, maxRating: 1250, rank: 'pupil', maxRank: 'pupil' },
      ratings: [],
      submissions: [],
      ratingFails: true,
    },
  }
}

let users = builtInUsers()
let requests = []
let reports = pageReports()

const settings = serviceSettings()
const MIRROR = settings.codeforcesMirrorHost || ''

const failed = (res, comment) => send(res, 400, { status: 'FAILED', comment })

function api(req, res, url) {
  const method = url.pathname.slice('/api/'.length)
  const query = Object.fromEntries(url.searchParams)
  requests.push({ method, query, userAgent: req.headers['user-agent'] || '', host: req.headers.host })
  if (method === 'user.info') {
    const handle = query.handles || ''
    const user = users[handle.toLowerCase()]
    if (!user) return failed(res, `handles: User with handle ${handle} not found`)
    return send(res, 200, { status: 'OK', result: [user.info] })
  }
  if (method === 'user.rating') {
    const handle = query.handle || ''
    const user = users[handle.toLowerCase()]
    if (!user) return failed(res, `handle: User with handle ${handle} not found`)
    if (user.ratingFails) {
      res.writeHead(503, { 'Content-Type': 'text/html; charset=utf-8' })
      return res.end('<html><body>Service temporarily unavailable</body></html>')
    }
    return send(res, 200, { status: 'OK', result: user.ratings || [] })
  }
  if (method === 'user.status') {
    const handle = query.handle || ''
    const user = users[handle.toLowerCase()]
    if (!user) return failed(res, `handle: User with handle ${handle} not found`)
    const from = Math.max(1, Number(query.from || 1))
    const count = query.count === undefined ? 1e9 : Math.max(0, Number(query.count))
    const list = [...(user.submissions || [])].sort(
      (a, b) => (b.creationTimeSeconds || 0) - (a.creationTimeSeconds || 0),
    )
    return send(res, 200, { status: 'OK', result: list.slice(from - 1, from - 1 + count) })
  }
  return failed(res, `Method ${method} is not supported`)
}

const PLACEHOLDER =
  '<!doctype html><html><head><title>Codeforces</title></head><body>Temporarily unavailable</body></html>'

function problemPage(contestId, index, address) {
  const name = `Problem ${contestId}${index}`
  const body = `
<div id="header" title="Header"><div class="menu-list-container"><a href="/" title="Home">Home</a></div></div>
<div id="body"><div id="pageContent" class="content-with-sidebar">
<div class="problemindexholder"><div class="ttypography"><div class="problem-statement">
  <div class="header"><div class="title">${index}. ${name}</div>
    <div class="time-limit" title="Time limit">time limit per test 1 second</div>
    <div class="memory-limit" title="Memory limit">memory limit per test 256 megabytes</div></div>
  <div><p>Read two integers and print their sum. This is the fake statement of ${contestId}/${index}.</p></div>
  <div class="sample-test"><div class="input"><div class="title">Input</div><pre>1 2</pre></div>
    <div class="output"><div class="title">Output</div><pre>3</pre></div></div>
  <p>Address: <code id="address">${address}</code></p>
  <p><a href="/contest/${contestId}/problem/${index}" title="This problem">Permalink</a>
     <span class="tag-box" title="Difficulty">*800</span></p>
</div></div></div>
</div><div class="sidebar"><div class="roundbox"><div class="caption">Contest ${contestId}</div></div></div></div>
<div id="footer">fake judge</div>
<script>setTimeout(function () { var s = document.createElement('span'); s.id = 'late';
  s.setAttribute('title', 'Added later'); s.textContent = 'late'; document.body.appendChild(s) }, 300)</script>`
  return page(`${name} - Codeforces`, body)
}

const PROBLEM_PATHS = [
  /^\/contest\/(\d+)\/problem\/([A-Za-z0-9]+)\/?$/,
  /^\/problemset\/problem\/(\d+)\/([A-Za-z0-9]+)\/?$/,
]

const server = serve('codeforces', async (req, res, body) => {
  const url = new URL(req.url, 'http://localhost')
  if (reports.handle(req, res, url, body)) return
  if (req.method === 'GET' && url.pathname === '/__requests') return send(res, 200, requests)
  if (req.method === 'POST' && url.pathname === '/__users') {
    for (const [handle, user] of Object.entries(body)) {
      if (user === null) delete users[handle.toLowerCase()]
      else users[handle.toLowerCase()] = { info: { handle }, ratings: [], submissions: [], ...user }
    }
    return send(res, 200, { ok: true })
  }
  if (req.method === 'POST' && url.pathname === '/__reset') {
    users = builtInUsers()
    requests = []
    reports = pageReports()
    return send(res, 200, { ok: true })
  }
  if (req.method === 'GET' && url.pathname.startsWith('/api/')) return api(req, res, url)
  if (req.method === 'GET') {
    for (const pattern of PROBLEM_PATHS) {
      const m = url.pathname.match(pattern)
      if (!m) continue
      const hostname = String(req.headers.host || '').replace(/:\d+$/, '')
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      if (MIRROR && hostname === MIRROR && !url.searchParams.has('normal')) return res.end(PLACEHOLDER)
      return res.end(problemPage(m[1], m[2].toUpperCase(), `http://${req.headers.host}${req.url}`))
    }
    if (url.pathname === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      return res.end(page('Codeforces', '<div id="body"><p>fake judge home</p></div>'))
    }
  }
  send(res, 404, { error: 'not found' })
})

/** The judge's server on its own host and a second one on the mirror host, same port. */
function start(port) {
  const main = portOf(settings.codeforcesSite)
  const at = port ?? main.port
  const started = [listen(server, { host: main.host, port: at }, 'codeforces')]
  if (MIRROR) {
    const mirror = require('node:http').createServer((req, res) => server.emit('request', req, res))
    started.push(listen(mirror, { host: MIRROR, port: at }, 'codeforces mirror'))
  }
  return Promise.all(started)
}

module.exports = { server, start }

if (require.main === module) {
  void start(process.argv[2] ? Number(process.argv[2]) : undefined).then(() => console.log('ready'))
}
