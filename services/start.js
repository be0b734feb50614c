// Starts the fake identity, document and Google services on the ports of the test settings and
// keeps them running until the process is ended; prints "ready" once all listen.
//
//   node services/start.js [--content <folder>] [--sites]
//
// With --content, the fake content service of the library's tests also starts, on the content
// service's port, serving the library under <folder>/content/ (scripts/run --demo passes demo/).
// With --sites, the judge (codeforces.js, with its mirror) and the LeetCode site (leetcode.js) start too.
'use strict'
const { spawn } = require('child_process')
const path = require('path')
const readline = require('readline')
const { testSettings, portOf, listen } = require('./common')

const CONTENT_FAKE = path.join(__dirname, 'content.py')

// Resolves once the service reports its port. It exits when its standard input ends, so it goes
// with this process however this process ends.
function startContent(folder, { port }) {
  const child = spawn('python3', [CONTENT_FAKE, '--port', String(port), '--folder', folder], {
    stdio: ['pipe', 'pipe', 'inherit'],
  })
  return new Promise((resolve, reject) => {
    child.on('error', reject)
    child.on('exit', (code) => reject(new Error(`content service exited with ${code}`)))
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      if (line.startsWith('PORT ')) resolve(child)
      else reject(new Error(`content service said: ${line}`))
    })
  })
}

async function main() {
  const settings = testSettings()
  const at = process.argv.indexOf('--content')
  const started = [
    listen(require('./identity').server, portOf(settings.identityEmulator), 'identity'),
    listen(require('./firestore').server, portOf(settings.firestoreEmulator), 'firestore'),
    listen(require('./google').server, portOf(settings.googleAuthBase), 'google'),
  ]
  if (process.argv.includes('--sites')) started.push(require('./codeforces').start(), require('./leetcode').start())
  if (at >= 0) started.push(startContent(path.resolve(process.argv[at + 1]), portOf(settings.contentBase)))
  await Promise.all(started)
  console.log('ready')
}

main().catch((error) => {
  console.error(`[fakes] ${error.message}`)
  process.exit(1)
})
