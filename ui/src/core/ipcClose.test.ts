// @vitest-environment jsdom
// What the window's close waits for: the commands the page sent since it was asked to close (its
// "beforeunload"), answered or failed, and not those that were already running.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { commandsSettled, invoke } from './ipc'

afterEach(() => vi.unstubAllGlobals())

/** A fetch whose answers the test gives, one at a time, in the order the commands were sent. */
function heldFetch() {
  const answers: ((r: Response) => void)[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(() => new Promise<Response>((resolve) => answers.push(resolve))),
  )
  return answers
}

const tick = () => new Promise((r) => setTimeout(r, 10))

async function isSettled(): Promise<boolean> {
  let settled = false
  void commandsSettled().then(() => (settled = true))
  await tick()
  return settled
}

describe('commandsSettled', () => {
  it.each([
    ['answered', 200],
    ['failed', 500],
  ] as const)('waits for a command sent from "beforeunload" until it is %s', async (_, status) => {
    const answers = heldFetch()
    const send = () => void invoke('greet', { name: 'Ada' }).catch(() => undefined)
    window.addEventListener('beforeunload', send)
    window.dispatchEvent(new Event('beforeunload'))
    window.removeEventListener('beforeunload', send)
    expect(await isSettled()).toBe(false)
    answers[0](new Response('"Hello"', { status }))
    await tick()
    expect(await isSettled()).toBe(true)
  })

  it('does not wait for a command that was running before the page was asked to close', async () => {
    const answers = heldFetch()
    void invoke('greet', { name: 'long' }).catch(() => undefined)
    window.dispatchEvent(new Event('beforeunload'))
    expect(await isSettled()).toBe(true)
    answers[0](new Response('"done"', { status: 200 }))
  })
})
