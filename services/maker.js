// Fake of the maker's web site: the Codeforces proxies "/cf-profile" and "/cf-status" that the pages
// fall back to when the native command cannot answer (known handles answer a profile or submissions;
// any other handle answers the judge's own "not found" failure), and the lecture notes: "/notes-manifest" lists NOTES with a
// content hash each, "/get-notes" answers one file by its `path` value, 404 when unknown.
//
//   node services/maker.js [port] [--sample <folder>]   (default port: makerSite in the settings)
//
// With a sample folder (start.js --sample, for the app rather than a test) the lecture notes are the
// files under <folder>/notes/ in place of the built-in ones below, and the assistant and graders
// answer with the plain rules of sample_answers.js in place of the offline stub.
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
// Lecture notes outside the manifest (REMOTE_NOTES) are answered by "/get-notes" only, as a note not
// yet synchronised is; "dbms/4.md" answers a web page, as a site without the notes function does.
//
// "/embed-youtube.html" is a stand-in video player: it posts "ready" to its parent, logs every "cue"
// it receives at /__requests ({path: "cue", videoId, rate}), and posts a "rate" change once a test
// posts POST /__rate {"rate": n}.
// GET "/images/grid.png" is a statement image (the red PNG).
// GET "/get-cp?path=<slug>.md" answers the written solution of a CP sheet problem as plain text
// (CP_SOLUTIONS; 404 for any other path). "cp-evil.md" is a solution whose HTML tries to reach the
// app's commands (a script, an onerror handler and a javascript: link that call db_set_meta); a test
// may replace or add solutions with POST /__cp {"<slug>.md": "<text>" | null}.
//
// Inspection for tests: GET /__requests lists the requests received (path, and the decoded handle or
// notes path, or the JSON body of a POST). Query values are decoded as real servers do: "+" is a
// space, %XX a byte.
'use strict'
const crypto = require('node:crypto')
const fs = require('node:fs')
const nodePath = require('node:path')
const { serviceSettings, portOf, serve, listen, send } = require('./common')
const { sampleAnswer } = require('./sample_answers')

// A 4 x 3 red PNG.
const RED_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAYAAAC09K7GAAAAEklEQVR4nGM4ISf3HxkzEBQAAGQJGCX6KKcNAAAAAElFTkSuQmCC',
  'base64',
)

let NOTES = {
  'arrays/intro.md': Buffer.from('# Arrays\n\nContiguous memory, constant-time indexing.\n\n![cells](img/a.png)\n'),
  'c++/a b.md': Buffer.from('# C++ & friends\n\nTemplates.\n'),
  'img/a.png': RED_PNG,
  'docs/_drafts/wip.md': Buffer.from('not published'),
}

const headings = Array.from({ length: 8 }, (_, i) =>
  [`## Part ${i + 1}`, '', ...Array.from({ length: 12 }, (_, j) => `Line ${j + 1} of part ${i + 1}.`), ''].join('\n'),
).join('\n')
let REMOTE_NOTES = {
  'dbms/3.md': Buffer.from(`# Normal forms\n\n![er diagram](img/er.png)\n\n${headings}`),
  'dbms/img/er.png': RED_PNG,
}
let HTML_NOTES = new Set(['dbms/4.md'])

const PLAYER_PAGE = `<!doctype html><meta charset="utf-8"><title>player</title>
<body style="margin:0;background:#111;color:#eee;font:14px sans-serif">
<div id="now">waiting</div>
<script>
  const post = (m) => parent.postMessage(Object.assign({ source: 'quarn-yt' }, m), '*')
  window.addEventListener('message', (e) => {
    const d = e.data || {}
    if (d.source !== 'quarn-yt' || d.type !== 'cue') return
    document.getElementById('now').textContent = 'cued ' + d.videoId + ' at ' + d.rate
    fetch('/__cue', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ videoId: d.videoId, rate: d.rate }) })
  })
  setInterval(async () => {
    const r = await fetch('/__rate').then((x) => x.json()).catch(() => null)
    if (r && typeof r.rate === 'number') post({ type: 'rate', rate: r.rate })
  }, 250)
  post({ type: 'ready' })
</script>`
const IPC_WRITE = "fetch('ipc://localhost/db_set_meta',{method:'POST',body:JSON.stringify({key:'cp-evil',value:'owned'})})"
const BUILT_IN_SOLUTIONS = {
  'cp-two-buttons.md':
    '## Approach\n\nWork backwards from m: halve it while it is even and larger than n, otherwise add one.\n\n' +
    'Every step of the backward walk is forced, so the walk is the shortest path.\n\n' +
    '```cpp\nint steps(int n, int m) {\n  int k = 0;\n  while (m > n) { m = m % 2 ? m + 1 : m / 2; ++k; }\n  return k + n - m;\n}\n```\n',
  'cp-evil.md':
    '## Looks harmless\n\nThe idea is a simple greedy.\n\n' +
    `<script>${IPC_WRITE}</script>\n\n` +
    `<img src="missing.png" onerror="${IPC_WRITE}">\n\n` +
    `<a href="javascript:${IPC_WRITE}">open the editorial</a>\n`,
}
let cpSolutions = { ...BUILT_IN_SOLUTIONS }

// Images that question statements point at (relative to the maker's site).
const STATEMENT_IMAGES = { '/images/grid.png': RED_PNG }

const hash = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex')
let FILES = {}
let TREE_SHA = ''
function indexNotes() {
  FILES = Object.fromEntries(Object.entries(NOTES).map(([path, bytes]) => [path, hash(bytes)]))
  TREE_SHA = hash(JSON.stringify(FILES))
}
indexNotes()

// A page shows a note's image from "/get-notes" only when it is sent with its image type.
const IMAGE_TYPES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', svg: 'image/svg+xml', webp: 'image/webp' }
const notesType = (path) => IMAGE_TYPES[path.split('.').pop().toLowerCase()] || 'application/octet-stream'

let sample = false

/** Serves the files under `folder`/notes as the lecture notes and answers with the sample rules. */
function useSample(folder) {
  const root = nodePath.join(folder, 'notes')
  const notes = {}
  for (const entry of fs.readdirSync(root, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue
    const full = nodePath.join(entry.parentPath ?? entry.path, entry.name)
    notes[nodePath.relative(root, full).split(nodePath.sep).join('/')] = fs.readFileSync(full)
  }
  NOTES = notes
  REMOTE_NOTES = {}
  HTML_NOTES = new Set()
  indexNotes()
  sample = true
}

const KNOWN = {
  byte_wrangler: { handle: 'Byte_Wrangler', rating: 1684, maxRating: 1720, rank: 'expert', maxRank: 'expert' },
}

// The proxied "/cf-status" answer of a known handle: the judge's user.status, newest first.
const STATUS = [
  { id: 902, creationTimeSeconds: 1765000000, verdict: 'OK', problem: { contestId: 1999, index: 'D' } },
  { id: 901, creationTimeSeconds: 1764000000, verdict: 'WRONG_ANSWER', problem: { contestId: 1999, index: 'C' } },
]

// What a test inspects; a long-lived local site keeps only the latest requests.
const requests = []
const KEPT_REQUESTS = 5000
const logRequest = (entry) => {
  requests.push(entry)
  if (requests.length > KEPT_REQUESTS) requests.splice(0, requests.length - KEPT_REQUESTS)
}
const scripts = {}
let releaseHeld = []
let pendingRate = null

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
  if (req.method === 'GET' && url.pathname === '/embed-youtube.html') {
    logRequest({ path: url.pathname, v: url.searchParams.get('v'), rate: url.searchParams.get('rate') })
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
    return res.end(PLAYER_PAGE)
  }
  if (req.method === 'POST' && url.pathname === '/__cue') {
    logRequest({ path: 'cue', videoId: body.videoId, rate: body.rate })
    return send(res, 200, { ok: true })
  }
  if (req.method === 'POST' && url.pathname === '/__rate') {
    pendingRate = Number(body.rate)
    return send(res, 200, { ok: true })
  }
  if (req.method === 'GET' && url.pathname === '/__rate') {
    const rate = pendingRate
    pendingRate = null
    return send(res, 200, { rate })
  }
  if (req.method === 'POST' && ASSISTANT_PATHS.has(url.pathname)) {
    logRequest({ path: url.pathname, body })
    const reply =
      (scripts[url.pathname] || []).shift() ||
      (sample ? { status: 200, body: sampleAnswer(url.pathname, body, NOTES) } : stubReply(url.pathname, body))
    if (reply.held) await new Promise((go) => releaseHeld.push(go))
    return send(res, reply.status || 200, reply.body)
  }
  if (req.method === 'GET' && url.pathname === '/cf-profile') {
    const handle = url.searchParams.get('handle') || ''
    logRequest({ path: url.pathname, handle })
    const info = KNOWN[handle.toLowerCase()]
    if (!info) return send(res, 200, { status: 'FAILED', comment: `handles: User with handle ${handle} not found` })
    return send(res, 200, {
      status: 'OK',
      info,
      ratings: [{ oldRating: 1500, newRating: 1684, rank: 321, contestName: 'Round 1' }],
    })
  }
  if (req.method === 'GET' && url.pathname === '/cf-status') {
    const handle = url.searchParams.get('handle') || ''
    logRequest({ path: url.pathname, handle })
    if (!KNOWN[handle.toLowerCase()])
      return send(res, 200, { status: 'FAILED', comment: `handle: User with handle ${handle} not found` })
    return send(res, 200, { status: 'OK', result: STATUS })
  }
  if (req.method === 'POST' && url.pathname === '/__cp') {
    for (const [path, text] of Object.entries(body)) {
      if (text === null) delete cpSolutions[path]
      else cpSolutions[path] = String(text)
    }
    return send(res, 200, { ok: true })
  }
  if (req.method === 'GET' && url.pathname === '/get-cp') {
    const path = url.searchParams.get('path') || ''
    logRequest({ path: url.pathname, cpPath: path })
    if (!Object.hasOwn(cpSolutions, path)) return send(res, 404, { error: 'not found' })
    res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' })
    return res.end(cpSolutions[path])
  }
  if (req.method === 'GET' && url.pathname === '/notes-manifest') {
    logRequest({ path: url.pathname })
    return send(res, 200, { sha: TREE_SHA, files: FILES })
  }
  if (req.method === 'GET' && url.pathname === '/get-notes') {
    const path = url.searchParams.get('path') || ''
    logRequest({ path: url.pathname, notesPath: path, query: url.search })
    if (HTML_NOTES.has(path)) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      return res.end('<!doctype html><title>Not found</title><p>Page not found</p>')
    }
    const known = Object.hasOwn(NOTES, path) ? NOTES : Object.hasOwn(REMOTE_NOTES, path) ? REMOTE_NOTES : null
    const bytes = known ? known[path] : null
    if (!bytes) return send(res, 404, { error: 'not found' })
    res.writeHead(200, { 'Content-Type': notesType(path), 'Content-Length': bytes.length })
    return res.end(bytes)
  }
  if (req.method === 'GET' && Object.hasOwn(STATEMENT_IMAGES, url.pathname)) {
    logRequest({ path: url.pathname })
    const bytes = STATEMENT_IMAGES[url.pathname]
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': bytes.length })
    return res.end(bytes)
  }
  send(res, 404, { error: 'not found' })
})

module.exports = { server, useSample, BUILT_IN_SOLUTIONS }

if (require.main === module) {
  const args = process.argv.slice(2)
  const at = args.indexOf('--sample')
  if (at >= 0) useSample(args.splice(at, 2)[1])
  const port = args[0] ? Number(args[0]) : portOf(serviceSettings().makerSite).port
  void listen(server, { host: '127.0.0.1', port }, 'maker').then(() => console.log('ready'))
}
