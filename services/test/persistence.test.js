// The identity and document services with a state folder: what a restart keeps, and what a state file
// that cannot be read leads to. Each service runs as its own process on a port of its choosing, so a
// restart is a real one.
'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { spawn } = require('node:child_process')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const readline = require('node:readline')

const SERVICES = path.join(__dirname, '..')

/** Starts `script` on a free port with `state`; answers {base, stop, log}. */
function start(script, state) {
  const child = spawn('node', [path.join(SERVICES, script), '0', '--state', state], {
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const log = []
  readline.createInterface({ input: child.stderr }).on('line', (line) => log.push(line))
  return new Promise((resolve, reject) => {
    child.on('error', reject)
    child.on('exit', (code) => reject(new Error(`${script} exited with ${code}: ${log.join('\n')}`)))
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /listening on (http:\/\/\S+)/.exec(line)
      if (!m) return
      child.removeAllListeners('exit')
      resolve({
        base: m[1],
        log,
        stop: () =>
          new Promise((done) => {
            child.on('exit', done)
            child.kill('SIGKILL')
          }),
      })
    })
  })
}

async function post(base, route, body) {
  const r = await fetch(base + route, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })
  return { status: r.status, json: await r.json() }
}

const toolkit = (verb) => `/identitytoolkit.googleapis.com/v1/accounts:${verb}?key=local`
const tempState = () => fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-services-state-'))

test('a restarted identity service keeps the account, its password, its profile and its refresh token', async () => {
  const state = tempState()
  let service = await start('identity.js', state)
  const made = await post(service.base, toolkit('signUp'), {
    email: 'ada@example.com',
    password: 'secret1',
    returnSecureToken: true,
  })
  assert.equal(made.status, 200)
  await post(service.base, toolkit('update'), { idToken: made.json.idToken, displayName: 'Ada Lovelace' })
  await service.stop()
  assert.doesNotMatch(fs.readFileSync(path.join(state, 'identity.json'), 'utf8'), /secret1/)

  service = await start('identity.js', state)
  try {
    const cases = [
      [
        'the right password signs in',
        toolkit('signInWithPassword'),
        { email: 'ada@example.com', password: 'secret1' },
        200,
      ],
      ['a wrong one does not', toolkit('signInWithPassword'), { email: 'ada@example.com', password: 'secret2' }, 400],
      [
        'the stored refresh token renews the session',
        '/securetoken.googleapis.com/v1/token',
        { grant_type: 'refresh_token', refresh_token: made.json.refreshToken },
        200,
      ],
      ['the e-mail address is still taken', toolkit('signUp'), { email: 'ada@example.com', password: 'another1' }, 400],
    ]
    for (const [what, route, body, status] of cases) {
      assert.equal((await post(service.base, route, body)).status, status, what)
    }
    const looked = await post(service.base, toolkit('lookup'), { idToken: made.json.idToken })
    assert.equal(looked.json.users[0].displayName, 'Ada Lovelace')
    const listed = await (await fetch(service.base + '/__accounts')).text()
    assert.doesNotMatch(listed, /secret1/)
  } finally {
    await service.stop()
  }
})

test('a restarted document service keeps the documents written to it', async () => {
  const state = tempState()
  const name = 'projects/quarn-local/databases/(default)/documents/users/u1'
  let service = await start('firestore.js', state)
  await post(service.base, '/v1/projects/quarn-local/databases/(default)/documents:commit', {
    writes: [{ update: { name, fields: { codeforcesHandle: { stringValue: 'tourist' } } } }],
  })
  await service.stop()
  service = await start('firestore.js', state)
  try {
    const read = await post(service.base, '/v1/projects/quarn-local/databases/(default)/documents:batchGet', {
      documents: [name],
    })
    assert.deepEqual(read.json[0].found.fields, { codeforcesHandle: { stringValue: 'tourist' } })
  } finally {
    await service.stop()
  }
})

test('a state file that does not read back is set aside, not loaded', async () => {
  const good = tempState()
  const service = await start('identity.js', good)
  await post(service.base, toolkit('signUp'), { email: 'ada@example.com', password: 'secret1' })
  await service.stop()
  const saved = fs.readFileSync(path.join(good, 'identity.json'), 'utf8')

  const cases = [
    ['cut off half-way', saved.slice(0, Math.floor(saved.length / 2))],
    ['empty', ''],
    ['JSON of another shape', JSON.stringify({ accounts: [{ email: 'ada@example.com' }], refreshTokens: [] })],
  ]
  for (const [what, text] of cases) {
    const state = tempState()
    fs.writeFileSync(path.join(state, 'identity.json'), text)
    const restarted = await start('identity.js', state)
    try {
      const accounts = await (await fetch(restarted.base + '/__accounts')).json()
      assert.deepEqual(accounts, [], what)
      const aside = fs.readdirSync(state).filter((f) => f.startsWith('identity.json.unreadable-'))
      assert.equal(aside.length, 1, `${what}: the unreadable file is kept aside`)
      assert.equal(fs.readFileSync(path.join(state, aside[0]), 'utf8'), text, what)
      assert.ok(
        restarted.log.some((l) => l.includes('could not be read')),
        `${what}: said so`,
      )
      // The service goes on keeping state: a new account is saved in a fresh file.
      await post(restarted.base, toolkit('signUp'), { email: 'grace@example.com', password: 'secret1' })
      const fresh = JSON.parse(fs.readFileSync(path.join(state, 'identity.json'), 'utf8'))
      assert.deepEqual(
        fresh.accounts.map((a) => a.email),
        ['grace@example.com'],
        what,
      )
    } finally {
      await restarted.stop()
    }
  }
})
