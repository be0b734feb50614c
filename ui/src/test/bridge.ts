// A stand-in for the native bridge: commands answer from a table of handlers (an unknown command
// rejects the way the shell refuses one), and `emit` delivers an event to the current listeners.
// One instance per test file (module state is per file):
//   vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { vi } from 'vitest'

type Handler = (args: Record<string, unknown>) => unknown
type Listener = (e: { event: string; id: number; payload: unknown }) => void

export function fakeBridge() {
  const handlers = new Map<string, Handler>()
  const listeners = new Map<number, { event: string; fn: Listener }>()
  let nextId = 1

  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    const handler = handlers.get(cmd)
    if (!handler) throw `Command ${cmd} not allowed by ACL`
    return handler(args)
  })
  const unlisten = vi.fn((id: number) => listeners.delete(id))
  const listen = vi.fn(async (event: string, fn: Listener) => {
    const id = nextId++
    listeners.set(id, { event, fn })
    return () => unlisten(id)
  })

  return {
    invoke,
    listen,
    unlisten,
    module: { invoke, listen },
    /** Answers `cmd` with `handler`'s result (a thrown value or rejected promise rejects the call). */
    on(cmd: string, handler: Handler) {
      handlers.set(cmd, handler)
    },
    emit(event: string, payload: unknown = null) {
      for (const [id, l] of [...listeners]) if (l.event === event) l.fn({ event, id, payload })
    },
    listening(event: string): number {
      return [...listeners.values()].filter((l) => l.event === event).length
    },
    calls(cmd: string): Record<string, unknown>[] {
      return invoke.mock.calls.filter((c) => c[0] === cmd).map((c) => c[1] ?? {})
    },
    reset() {
      handlers.clear()
      listeners.clear()
      invoke.mockClear()
      listen.mockClear()
      unlisten.mockClear()
    },
  }
}

export const bridge = fakeBridge()
