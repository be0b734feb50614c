// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'
import {
  CONTENT_SYNCED_EVENT,
  downloadAllContent,
  runContentSync,
  syncNotes,
  NOTES_LAST_SYNC_KEY,
  PARTIAL_DOWNLOAD,
  UNREACHABLE_CONTENT,
  UNREACHABLE_SIGN_IN,
} from '.'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const user = { getIdToken: vi.fn(async () => 'tok') }
const stats = (alreadyCurrent: boolean) => ({
  build_id: 'b2',
  downloaded: alreadyCurrent ? 0 : 3,
  skipped: 0,
  pruned: 0,
  already_current: alreadyCurrent,
})
const notes = { sha: 's', total: 2, downloaded: 1, skipped: 1, deleted: 0, already_current: false }

let events: unknown[]
const record = (e: Event) => events.push((e as CustomEvent).detail)

beforeEach(() => {
  bridge.reset()
  localStorage.clear()
  events = []
  window.addEventListener(CONTENT_SYNCED_EVENT, record)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => {
  window.removeEventListener(CONTENT_SYNCED_EVENT, record)
  vi.restoreAllMocks()
})

// What libcurl says when nothing listens on the content service's port.
const REFUSED =
  "Couldn't connect to server: Failed to connect to 127.0.0.1 port 8787 after 0 ms: Couldn't connect to server"

describe('runContentSync', () => {
  it('answers null at once without a user', async () => {
    bridge.on('sync_content', () => stats(false))
    expect(await runContentSync(null)).toBeNull()
    expect(bridge.calls('sync_content')).toEqual([])
  })

  it('runs while the engine says offline, since a local service may still answer', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false)
    bridge.on('sync_content', () => stats(false))
    expect(await runContentSync(user)).toEqual(stats(false))
    expect(bridge.calls('sync_content')).toEqual([{ token: 'tok' }])
    expect(events).toEqual([stats(false)])
  })

  it('answers null while running, and announces only new content', async () => {
    const held = deferred<unknown>()
    bridge.on('sync_content', () => held.promise)
    const first = runContentSync(user)
    expect(await runContentSync(user)).toBeNull()
    held.resolve(stats(false))
    expect(await first).toEqual(stats(false))
    expect(bridge.calls('sync_content')).toEqual([{ token: 'tok' }])
    expect(events).toEqual([stats(false)])
    bridge.on('sync_content', () => stats(true))
    await runContentSync(user)
    expect(events).toHaveLength(1)
  })

  it('clears the latch after a failure, which rejects with the error text', async () => {
    bridge.on('sync_content', () => {
      throw 'network down'
    })
    await expect(runContentSync(user)).rejects.toBe('network down')
    bridge.on('sync_content', () => stats(true))
    expect(await runContentSync(user)).toEqual(stats(true))
  })
})

describe('syncNotes', () => {
  it('throttles unforced calls for 6 hours after a success', async () => {
    bridge.on('notes_sync', () => notes)
    expect(await syncNotes()).toEqual(notes)
    expect(Number(localStorage.getItem(NOTES_LAST_SYNC_KEY))).toBeGreaterThan(0)
    expect(console.info).toHaveBeenCalledWith('[notes] synced: 1 downloaded, 0 deleted, 1 unchanged (2 total)')
    expect(await syncNotes()).toBeNull()
    localStorage.setItem(NOTES_LAST_SYNC_KEY, String(Date.now() - 6 * 3600 * 1000 - 1))
    await syncNotes()
    await syncNotes({ force: true })
    expect(bridge.calls('notes_sync')).toHaveLength(3)
  })

  it('shares the promise in flight, even with force', async () => {
    const held = deferred<unknown>()
    bridge.on('notes_sync', () => held.promise)
    const a = syncNotes()
    const b = syncNotes({ force: true })
    expect(b).toBe(a)
    held.resolve(notes)
    await a
    expect(bridge.calls('notes_sync')).toHaveLength(1)
  })

  it('a failure resolves null, logs, and leaves the time unstored', async () => {
    bridge.on('notes_sync', () => {
      throw 'notes offline'
    })
    expect(await syncNotes()).toBeNull()
    expect(console.warn).toHaveBeenCalledWith('[notes] sync skipped:', 'notes offline')
    expect(localStorage.getItem(NOTES_LAST_SYNC_KEY)).toBeNull()
  })
})

describe('downloadAllContent', () => {
  it.each([true, false])('rejects a signed-out call whatever the online flag (%s)', async (isOnline) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(isOnline)
    await expect(downloadAllContent(null)).rejects.toMatchObject({
      code: 'signed-out',
      message: 'Sign in to download content.',
    })
    expect(bridge.invoke).not.toHaveBeenCalled()
  })

  it('downloads while the engine says offline when the services answer', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false)
    bridge.on('sync_content', () => stats(false))
    bridge.on('notes_sync', () => notes)
    expect(await downloadAllContent(user)).toEqual(stats(false))
    expect(bridge.calls('sync_content')).toHaveLength(1)
    expect(bridge.calls('notes_sync')).toHaveLength(1)
    expect(events).toEqual([stats(false), stats(false)])
  })

  const networkDown = { code: 'auth/network-request-failed', message: 'Firebase: Error (auth/network-request-failed).' }
  it.each([
    ['the content service refuses the connection', REFUSED, null, null, 'offline', UNREACHABLE_CONTENT, REFUSED],
    [
      'the content service is not found',
      "Couldn't resolve host name: Could not resolve host: content.example",
      null,
      null,
      'offline',
      UNREACHABLE_CONTENT,
      "Couldn't resolve host name: Could not resolve host: content.example",
    ],
    ['the token cannot be renewed', null, networkDown, null, 'offline', UNREACHABLE_SIGN_IN, networkDown.message],
    [
      'the content service answers an error',
      'HTTP status server error (500) for url (http://127.0.0.1:8787/v1/latest)',
      null,
      null,
      'partial',
      PARTIAL_DOWNLOAD,
      'HTTP status server error (500) for url (http://127.0.0.1:8787/v1/latest)',
    ],
    ['only the notes service is unreachable', null, null, REFUSED, 'partial', PARTIAL_DOWNLOAD, REFUSED],
  ])(
    'with the flag online, when %s, rejects as %5$s',
    async (_name, content, token, notesError, code, message, details) => {
      vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true)
      const who = {
        getIdToken: vi.fn(async () => {
          if (token) throw token
          return 'tok'
        }),
      }
      bridge.on('sync_content', () => {
        if (content) throw content
        return stats(false)
      })
      bridge.on('notes_sync', () => {
        if (notesError) throw notesError
        return notes
      })
      const failure = await downloadAllContent(who).catch((e: unknown) => e)
      expect(failure).toMatchObject({ code, message, details })
      // a failed download announces nothing; only a content run that did fetch announces itself
      expect(events).toEqual(content || token ? [] : [stats(false)])
    },
  )

  it('announces once for a current store and twice for a new build', async () => {
    bridge.on('notes_sync', () => notes)
    bridge.on('sync_content', () => stats(true))
    expect(await downloadAllContent(user)).toEqual(stats(true))
    expect(events).toEqual([stats(true)])
    bridge.on('sync_content', () => stats(false))
    await downloadAllContent(user)
    expect(events).toEqual([stats(true), stats(false), stats(false)])
  })

  it('a failed notes sync makes it partial, with the notes error as cause', async () => {
    bridge.on('sync_content', () => stats(false))
    bridge.on('notes_sync', () => {
      throw 'command notes_sync not found'
    })
    await expect(downloadAllContent(user)).rejects.toMatchObject({
      code: 'partial',
      message: 'Some content couldn’t be downloaded. Please try again.',
      cause: 'command notes_sync not found',
    })
    expect(bridge.calls('sync_content')).toHaveLength(1)
  })

  it('content failure comes first as cause', async () => {
    bridge.on('sync_content', () => {
      throw 'content down'
    })
    bridge.on('notes_sync', () => {
      throw 'notes down'
    })
    await expect(downloadAllContent(user)).rejects.toMatchObject({ code: 'partial', cause: 'content down' })
  })

  it.each([
    ['fails', false],
    ['succeeds', true],
  ])('during a background run that %s, reports that run', async (_name, succeeds) => {
    const held = deferred<unknown>()
    bridge.on('sync_content', () => held.promise)
    bridge.on('notes_sync', () => notes)
    const background = runContentSync(user).catch(() => null)
    const click = downloadAllContent(user)
    let settled = false
    void click.then(
      () => (settled = true),
      () => (settled = true),
    )
    await new Promise((r) => setTimeout(r, 0))
    expect(settled).toBe(false)
    if (succeeds) held.resolve(stats(false))
    else held.reject('file held then failed')
    if (succeeds) expect(await click).toEqual(stats(false))
    else await expect(click).rejects.toMatchObject({ code: 'partial', cause: 'file held then failed' })
    await background
    expect(bridge.calls('sync_content')).toHaveLength(1)
  })
})
