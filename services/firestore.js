// Fake document service: the two REST calls of the SDK's lite entry point, batchGet and commit,
// over documents kept in memory (the pages read and write only "users/<uid>"); with a state folder
// (start.js --state <dir>, or --state <dir> here) they are also kept in <dir>/firestore.json.
//
//   node services/firestore.js [port] [--state <dir>]   (default port: firestoreEmulator in the settings)
//
// Inspection for tests: GET /__documents lists every document with its fields as plain values;
// POST /__documents {path, fields} seeds one ("users/<uid>", plain string values).
'use strict'
const { serviceSettings, portOf, serve, listen, send } = require('./common')
const { stateFile } = require('./state')

const documents = new Map() // full name → { fields, createTime, updateTime }
let store = null // the state file, when the documents are kept between runs

function save() {
  if (store) store.save({ documents: [...documents.entries()] })
}

function readable(state) {
  const entry = (e) =>
    Array.isArray(e) && typeof e[0] === 'string' && e[1] && typeof e[1].fields === 'object' && e[1].fields !== null
  return state && Array.isArray(state.documents) && state.documents.every(entry)
}

/** Keeps the documents in `dir` from now on, starting from those saved there. */
function persistTo(dir) {
  store = stateFile(dir, 'firestore.json', 'firestore')
  const saved = store.load(readable)
  if (saved) for (const [name, d] of saved.documents) documents.set(name, d)
}

const timestamp = () => new Date().toISOString().replace('Z', '000Z')

function plain(fields) {
  const out = {}
  for (const [k, v] of Object.entries(fields || {})) {
    out[k] = 'stringValue' in v ? v.stringValue : 'integerValue' in v ? Number(v.integerValue) : 'booleanValue' in v ? v.booleanValue : 'nullValue' in v ? null : v
  }
  return out
}

function write(w) {
  const at = timestamp()
  if (w.delete) {
    documents.delete(w.delete)
    return at
  }
  const { name, fields = {} } = w.update
  const existing = documents.get(name)
  let next = fields
  // a merge write names the fields it changes; the others stay
  if (w.updateMask) {
    next = { ...(existing ? existing.fields : {}) }
    for (const path of w.updateMask.fieldPaths || []) {
      if (path in fields) next[path] = fields[path]
      else delete next[path]
    }
  }
  documents.set(name, { fields: next, createTime: existing ? existing.createTime : at, updateTime: at })
  return at
}

const server = serve('firestore', (req, res, body) => {
  const url = new URL(req.url, 'http://fake')
  if (url.pathname === '/__documents') {
    if (req.method === 'POST') {
      const [, project] = /^projects\/([^/]+)/.exec(body.name || '') || [null, serviceSettings().firebase.projectId]
      const name = `projects/${project}/databases/(default)/documents/${body.path}`
      const fields = Object.fromEntries(Object.entries(body.fields || {}).map(([k, v]) => [k, { stringValue: String(v) }]))
      write({ update: { name, fields } })
      save()
      return send(res, 200, {})
    }
    return send(res, 200, [...documents.entries()].map(([name, d]) => ({ name, fields: plain(d.fields) })))
  }
  const path = decodeURIComponent(url.pathname)
  const match = /^\/v1\/(projects\/[^/]+\/databases\/[^/]+)\/documents:(batchGet|commit)$/.exec(path)
  if (!match || req.method !== 'POST') return send(res, 404, { error: { code: 404, message: `no fake for ${req.method} ${path}`, status: 'NOT_FOUND' } })
  if (match[2] === 'commit') {
    let commitTime = timestamp()
    const writeResults = (body.writes || []).map((w) => ({ updateTime: (commitTime = write(w)) }))
    save()
    return send(res, 200, { writeResults, commitTime })
  }
  const readTime = timestamp()
  return send(
    res,
    200,
    (body.documents || []).map((name) => {
      const d = documents.get(name)
      return d ? { found: { name, fields: d.fields, createTime: d.createTime, updateTime: d.updateTime }, readTime } : { missing: name, readTime }
    }),
  )
})

if (require.main === module) {
  const args = process.argv.slice(2)
  const at = args.indexOf('--state')
  if (at >= 0) persistTo(args.splice(at, 2)[1])
  const address = portOf(serviceSettings().firestoreEmulator)
  const port = args[0] !== undefined ? Number(args[0]) : address.port
  void listen(server, { host: address.host, port }, 'firestore')
}

module.exports = { server, documents, persistTo }
