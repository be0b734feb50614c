// The SQL practice session commands. One session id's commands are sent one after another in call
// order: the native side runs them concurrently, and a close racing a reopen of the same id, or a
// re-seed racing a query that still holds the old database, would undo each other.

import { invoke } from '@/core/ipc'
import type { SqlExecResult } from '../commands'

const chains = new Map<string, Promise<unknown>>()

function inOrder<T>(id: string, send: () => Promise<T>): Promise<T> {
  const previous = chains.get(id) ?? Promise.resolve()
  const call = previous.then(send, send)
  const tail = call.catch(() => undefined)
  chains.set(id, tail)
  void tail.then(() => {
    if (chains.get(id) === tail) chains.delete(id)
  })
  return call
}

/** Null, or the setup script's error text. */
export function sqlSessionOpen(id: string, setup?: string | null): Promise<string | null> {
  return inOrder(id, () => invoke('sql_session_open', { id, setup: setup ?? '' }))
}

export function sqlSessionExec(id: string, query?: string | null): Promise<SqlExecResult> {
  return inOrder(id, () => invoke('sql_session_exec', { id, query: query ?? '' }))
}

/** Never rejects: a session that is already gone is closed enough. */
export function sqlSessionClose(id: string): Promise<void> {
  return inOrder(id, () => invoke('sql_session_close', { id })).then(
    () => undefined,
    () => undefined,
  )
}
