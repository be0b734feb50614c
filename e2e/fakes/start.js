// Starts the fake identity, document and Google services on the ports of the test settings and
// keeps them running until the process is ended; prints "ready" once all listen.
//
//   node e2e/fakes/start.js
'use strict'
const { testSettings, portOf, listen } = require('./common')

async function main() {
  const settings = testSettings()
  await Promise.all([
    listen(require('./identity').server, portOf(settings.identityEmulator), 'identity'),
    listen(require('./firestore').server, portOf(settings.firestoreEmulator), 'firestore'),
    listen(require('./google').server, portOf(settings.googleAuthBase), 'google'),
  ])
  console.log('ready')
}

void main()
