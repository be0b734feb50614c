import { useCallback, useEffect, useRef } from 'react'

export interface RequestTicket {
  signal: AbortSignal
  /** False once a newer request, a reset or leaving the page has voided this one. */
  current(): boolean
}

/**
 * Remote answers for a panel: each request gets a generation number and its own abort signal, so a
 * reset, a newer submission or unmounting voids (and cancels) the older ones. `busy` is a ref, set
 * synchronously, because a second click can arrive before React has rendered the first one's state.
 */
export function useLatestRequest() {
  const generation = useRef(0)
  const controller = useRef<AbortController | null>(null)
  const busy = useRef(false)

  const cancel = useCallback(() => {
    generation.current += 1
    controller.current?.abort()
    controller.current = null
    busy.current = false
  }, [])

  const start = useCallback((): RequestTicket => {
    cancel()
    const mine = generation.current
    const c = new AbortController()
    controller.current = c
    busy.current = true
    return {
      signal: c.signal,
      current: () => generation.current === mine,
    }
  }, [cancel])

  const finish = useCallback((ticket: RequestTicket) => {
    if (ticket.current()) {
      busy.current = false
      controller.current = null
    }
  }, [])

  useEffect(() => cancel, [cancel])

  return { start, finish, cancel, busy }
}

export const messageOf = (error: unknown): string =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : ''
