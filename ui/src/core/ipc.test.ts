import { describe, expect, it, vi, afterEach } from 'vitest'
import { invoke } from './ipc'

afterEach(() => vi.unstubAllGlobals())

describe('invoke', () => {
  it.each([
    ['greet', { name: 'Ada' }, 200, '"Hello"', 'Hello'],
    ['db_get_meta', { key: 'k' }, 200, 'null', null],
  ] as const)('posts %s to the ipc scheme and resolves the JSON answer', async (cmd, args, status, body, expected) => {
    const fetchMock = vi.fn(async () => new Response(body, { status }))
    vi.stubGlobal('fetch', fetchMock)
    await expect(invoke(cmd, args)).resolves.toEqual(expected)
    expect(fetchMock).toHaveBeenCalledWith('ipc://localhost/' + cmd, { method: 'POST', body: JSON.stringify(args) })
  })

  it('rejects with the error text of a 400 answer', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('Command print_page not allowed by ACL', { status: 400 })),
    )
    await expect(invoke('print_page', {})).rejects.toBe('Command print_page not allowed by ACL')
  })

  it('percent-encodes plugin command names', async () => {
    const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(
      async () => new Response('"0.3.82"', { status: 200 }),
    )
    vi.stubGlobal('fetch', fetchMock)
    await invoke('plugin:app|version', {})
    expect(fetchMock.mock.calls[0][0]).toBe('ipc://localhost/plugin%3Aapp%7Cversion')
  })
})
