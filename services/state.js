// The state file of a local service that keeps its records between runs (start.js --state <dir>).
//
// A write goes to a temporary file beside the state file, is flushed to disk and then renamed over
// it, so a service killed at any moment leaves either the old or the new state, never half of one.
// A state file that does not read back as what the service wrote (a torn copy from another tool, an
// edit by hand) is not loaded: it is moved aside as "<name>.unreadable-<ms>" and the service starts
// empty, saying so on standard error.
'use strict'
const fs = require('node:fs')
const path = require('node:path')

/**
 * The store of one service's state: `load(check)` answers the saved value when `check(value)` holds
 * (null when nothing is saved or the file was set aside), `save(value)` replaces it.
 */
function stateFile(dir, name, service) {
  const file = path.join(dir, name)

  function load(check) {
    let text
    try {
      text = fs.readFileSync(file, 'utf8')
    } catch (e) {
      if (e.code === 'ENOENT') return null
      throw e
    }
    let value
    try {
      value = JSON.parse(text)
    } catch {
      value = undefined
    }
    if (value !== undefined && check(value)) return value
    const aside = `${file}.unreadable-${Date.now()}`
    fs.renameSync(file, aside)
    console.error(`[${service}] ${file} could not be read; it was moved to ${aside} and the service starts empty`)
    return null
  }

  function save(value) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 })
    const temp = `${file}.${process.pid}.tmp`
    const fd = fs.openSync(temp, 'w', 0o600)
    try {
      fs.writeSync(fd, JSON.stringify(value))
      fs.fsyncSync(fd)
    } finally {
      fs.closeSync(fd)
    }
    fs.renameSync(temp, file)
    // The rename itself reaches the disk with the folder's entry.
    const dirFd = fs.openSync(dir, 'r')
    try {
      fs.fsyncSync(dirFd)
    } finally {
      fs.closeSync(dirFd)
    }
  }

  return { file, load, save }
}

module.exports = { stateFile }
