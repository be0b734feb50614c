// Fake of the maker's web site: the Codeforces profile proxy "/cf-profile" that the pages fall back
// to when the native command cannot answer. Known handles answer a profile; any other handle answers
// the judge's own "not found" failure.
//
//   node e2e/fakes/maker.js [port]     (default: the port of makerSite in the test settings)
//
// Inspection for tests: GET /__requests lists the proxy requests received (path and handle).
'use strict'
const { testSettings, portOf, serve, listen, send } = require('./common')

const KNOWN = {
  byte_wrangler: { handle: 'Byte_Wrangler', rating: 1684, maxRating: 1720, rank: 'expert', maxRank: 'expert' },
}

const requests = []

const server = serve('maker', (req, res) => {
  const url = new URL(req.url, 'http://localhost')
  if (req.method === 'GET' && url.pathname === '/__requests') return send(res, 200, requests)
  if (req.method === 'GET' && url.pathname === '/cf-profile') {
    const handle = url.searchParams.get('handle') || ''
    requests.push({ path: url.pathname, handle })
    const info = KNOWN[handle.toLowerCase()]
    if (!info) return send(res, 200, { status: 'FAILED', comment: `handles: User with handle ${handle} not found` })
    return send(res, 200, { status: 'OK', info, ratings: [{ oldRating: 1500, newRating: 1684, rank: 321, contestName: 'Round 1' }] })
  }
  send(res, 404, { error: 'not found' })
})

module.exports = { server }

if (require.main === module) {
  const port = process.argv[2] ? Number(process.argv[2]) : portOf(testSettings().makerSite).port
  void listen(server, { host: '127.0.0.1', port }, 'maker').then(() => console.log('ready'))
}
