// Starts local services on the ports of the settings and keeps them running until the process is
// ended; prints "ready" once all listen.
//
//   node services/start.js [--settings <file>] [--state <dir>] [--sample <folder>] [--sites] [--parent <pid>]
//
// Always the identity and document services, and Google's endpoints when the settings place them
// on this machine.
//   --settings  the settings overlay whose addresses the services take (default config/settings.test.json,
//               the test build's; scripts/run passes config/settings.local.json)
//   --state     the identity and document services keep their records in this folder between runs
//               (default: in memory only)
//   --sample    the services the app needs beyond the two: the content service serving <folder>/content/,
//               the maker's site with the lecture notes of <folder>/notes/ and the sample answers of its
//               assistant and graders, and the update feed answering that the app is up to date
//   --sites     the judge (codeforces.js, with its mirror) and the LeetCode site (leetcode.js) too
//   --parent    end when the process with this id has gone (scripts/run passes its own, so the services
//               never outlive it, however it ends)
'use strict'
const { spawn } = require('child_process')
const path = require('path')
const readline = require('readline')

function option(name) {
  const at = process.argv.indexOf(name)
  return at >= 0 ? process.argv[at + 1] : undefined
}

// Before any service module reads the settings.
if (option('--settings')) process.env.QUARN_SERVICE_SETTINGS = path.resolve(option('--settings'))
const { serviceSettings, portOf, listen } = require('./common')

const CONTENT = path.join(__dirname, 'content.py')
const UPDATE_FEED = path.join(__dirname, 'update_feed.py')
const LOOPBACK = new Set(['127.0.0.1', 'localhost', '::1', '[::1]'])

// A Python service: resolves once it reports its port. It exits when its standard input ends, so it
// goes with this process however this process ends.
function startPython(name, script, args) {
  const child = spawn('python3', [script, ...args], { stdio: ['pipe', 'pipe', 'inherit'] })
  return new Promise((resolve, reject) => {
    child.on('error', reject)
    child.on('exit', (code) => reject(new Error(`${name} exited with ${code}`)))
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      if (line.startsWith('PORT ')) {
        console.log(`[${name}] listening on http://127.0.0.1:${line.slice(5)}`)
        resolve(child)
      } else reject(new Error(`${name} said: ${line}`))
    })
  })
}

/** The address of `key` in the settings, refused unless it is on this machine. */
function localAddress(settings, key) {
  const address = portOf(settings[key])
  if (!LOOPBACK.has(address.host) || !address.port)
    throw new Error(`${key} (${settings[key]}) is not an address on this machine`)
  return address
}

function watchParent(pid) {
  setInterval(() => {
    try {
      process.kill(pid, 0)
    } catch {
      process.exit(0)
    }
  }, 500).unref()
}

async function main() {
  const settings = serviceSettings()
  const state = option('--state')
  const sample = option('--sample')
  const parent = option('--parent')
  if (parent) watchParent(Number(parent))

  const identity = require('./identity')
  const firestore = require('./firestore')
  if (state) {
    identity.persistTo(path.resolve(state))
    firestore.persistTo(path.resolve(state))
  }
  const started = [
    listen(identity.server, localAddress(settings, 'identityEmulator'), 'identity'),
    listen(firestore.server, localAddress(settings, 'firestoreEmulator'), 'firestore'),
  ]
  if (LOOPBACK.has(portOf(settings.googleAuthBase).host))
    started.push(listen(require('./google').server, portOf(settings.googleAuthBase), 'google'))
  if (process.argv.includes('--sites')) started.push(require('./codeforces').start(), require('./leetcode').start())
  if (sample) {
    const folder = path.resolve(sample)
    const maker = require('./maker')
    maker.useSample(folder)
    started.push(
      listen(maker.server, localAddress(settings, 'makerSite'), 'maker'),
      startPython('content', CONTENT, [
        '--port',
        String(localAddress(settings, 'contentBase').port),
        '--folder',
        folder,
      ]),
      startPython('update feed', UPDATE_FEED, [
        '--port',
        String(localAddress(settings, 'updateFeedBase').port),
        '--version',
        settings.version,
      ]),
    )
  }
  await Promise.all(started)
  console.log('ready')
}

main().catch((error) => {
  console.error(`[services] ${error.message}`)
  process.exit(1)
})
