// Fake of the maker's web site: the Codeforces profile proxy "/cf-profile" that the pages fall back
// to when the native command cannot answer (known handles answer a profile; any other handle answers
// the judge's own "not found" failure), and the lecture notes: "/notes-manifest" lists NOTES with a
// content hash each, "/get-notes" answers one file by its `path` value, 404 when unknown.
//
//   node e2e/fakes/maker.js [port]     (default: the port of makerSite in the test settings)
//
// The assistant and graders, POST "/ai-code-review", "/grade-concept", "/evaluate-aptitude" and
// "/grade-sql-practice",
// answer from a script a test posts to POST /__script {"<path>": [reply, ...]}, one reply per request
// in order; a reply is {"status": n, "body": <JSON value, or a text sent as HTML>, "held": true?}.
// A held reply answers only after POST /__release. With no scripted reply left, the assistant answers
// as the offline stub ({"reply": "echo: <last message>", "provider": "echo-stub"}) and the graders
// with {"is_correct": false, "provider": "echo-stub"}; the SQL grader with an "incorrect" verdict.
// Every path answers with CORS headers for the calling origin (the app's pages).
//
// GET "/images/grid.png" is a statement image (the red PNG).
//
// Inspection for tests: GET /__requests lists the requests received (path, and the decoded handle or
// notes path, or the JSON body of a POST). Query values are decoded as real servers do: "+" is a
// space, %XX a byte.
'use strict'
const crypto = require('node:crypto')
const { testSettings, portOf, serve, listen, send } = require('./common')

// A 4 x 3 red PNG.
const RED_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAYAAAC09K7GAAAAEklEQVR4nGM4ISf3HxkzEBQAAGQJGCX6KKcNAAAAAElFTkSuQmCC',
  'base64',
)

const NOTES = {
  'arrays/intro.md': Buffer.from('# Arrays\n\nContiguous memory, constant-time indexing.\n\n![cells](img/a.png)\n'),
  'c++/a b.md': Buffer.from('# C++ & friends\n\nTemplates.\n'),
  'img/a.png': RED_PNG,
  'docs/_drafts/wip.md': Buffer.from('not published'),
}

// Images that question statements point at (relative to the maker's site).
const STATEMENT_IMAGES = { '/images/grid.png': RED_PNG }

const hash = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex')
const FILES = Object.fromEntries(Object.entries(NOTES).map(([path, bytes]) => [path, hash(bytes)]))
const TREE_SHA = hash(JSON.stringify(FILES))

const KNOWN = {
  byte_wrangler: { handle: 'Byte_Wrangler', rating: 1684, maxRating: 1720, rank: 'expert', maxRank: 'expert' },
}

const requests = []
const scripts = {}
let releaseHeld = []

const ASSISTANT_PATHS = new Set(['/ai-code-review', '/grade-concept', '/evaluate-aptitude', '/grade-sql-practice'])

function stubReply(path, body) {
  if (path === '/grade-sql-practice')
    return { status: 200, body: { verdict: 'incorrect', score: 0, feedback: 'echo-stub', provider: 'echo-stub' } }
  if (path !== '/ai-code-review') return { status: 200, body: { is_correct: false, provider: 'echo-stub' } }
  const messages = Array.isArray(body.messages) ? body.messages : []
  const last = messages.length ? String(messages[messages.length - 1].text || '') : ''
  return { status: 200, body: { reply: `echo: ${last}`, provider: 'echo-stub' } }
}

const server = serve('maker', async (req, res, body) => {
  const url = new URL(req.url, 'http://localhost')
  if (req.method === 'GET' && url.pathname === '/__requests') return send(res, 200, requests)
  if (req.method === 'POST' && url.pathname === '/__script') {
    for (const [path, replies] of Object.entries(body)) scripts[path] = [...replies]
    return send(res, 200, { ok: true })
  }
  if (req.method === 'POST' && url.pathname === '/__release') {
    const waiting = releaseHeld
    releaseHeld = []
    waiting.forEach((go) => go())
    return send(res, 200, { released: waiting.length })
  }
  if (req.method === 'POST' && ASSISTANT_PATHS.has(url.pathname)) {
    requests.push({ path: url.pathname, body })
    const reply = (scripts[url.pathname] || []).shift() || stubReply(url.pathname, body)
    if (reply.held) await new Promise((go) => releaseHeld.push(go))
    return send(res, reply.status || 200, reply.body)
  }
  if (req.method === 'GET' && url.pathname === '/cf-profile') {
    const handle = url.searchParams.get('handle') || ''
    requests.push({ path: url.pathname, handle })
    const info = KNOWN[handle.toLowerCase()]
    if (!info) return send(res, 200, { status: 'FAILED', comment: `handles: User with handle ${handle} not found` })
    return send(res, 200, { status: 'OK', info, ratings: [{ oldRating: 1500, newRating: 1684, rank: 321, contestName: 'Round 1' }] })
  }
  if (req.method === 'GET' && url.pathname === '/notes-manifest') {
    requests.push({ path: url.pathname })
    return send(res, 200, { sha: TREE_SHA, files: FILES })
  }
  if (req.method === 'GET' && url.pathname === '/get-notes') {
    const path = url.searchParams.get('path') || ''
    requests.push({ path: url.pathname, notesPath: path })
    const bytes = Object.hasOwn(NOTES, path) ? NOTES[path] : null
    if (!bytes) return send(res, 404, { error: 'not found' })
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length })
    return res.end(bytes)
  }
  if (req.method === 'GET' && Object.hasOwn(STATEMENT_IMAGES, url.pathname)) {
    requests.push({ path: url.pathname })
    const bytes = STATEMENT_IMAGES[url.pathname]
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': bytes.length })
    return res.end(bytes)
  }
  send(res, 404, { error: 'not found' })
})

module.exports = { server, NOTES, TREE_SHA }

if (require.main === module) {
  const port = process.argv[2] ? Number(process.argv[2]) : portOf(testSettings().makerSite).port
  void listen(server, { host: '127.0.0.1', port }, 'maker').then(() => console.log('ready'))
}
