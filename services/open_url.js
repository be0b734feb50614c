#!/usr/bin/env node
// Stands in for the system browser in the test build (QUARN_TEST_OPENER): fetches the opened
// address and follows its redirects, so a Google authorization address ends at the app's loopback
// listener. Appends what it opened, and the final answer, to $QUARN_OPENED_LOG when that is set.
'use strict'
const fs = require('node:fs')

async function main() {
  const url = process.argv[2]
  let line
  try {
    const res = await fetch(url, { redirect: 'follow' })
    line = { url, finalUrl: res.url, status: res.status, body: (await res.text()).slice(0, 4096) }
  } catch (e) {
    line = { url, error: String(e) }
  }
  if (process.env.QUARN_OPENED_LOG) fs.appendFileSync(process.env.QUARN_OPENED_LOG, JSON.stringify(line) + '\n')
}

void main()
