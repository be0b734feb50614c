import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import {
  closeWebview,
  embedWebview,
  navigateWebview,
  openExternalWindow,
  openInBrowser,
  setWebviewTheme,
  setWebviewVisible,
  windowLabel,
} from './appWindows'

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  bridge.reset()
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

describe('windowLabel', () => {
  it.each([
    ['cf-embed', 'two-sum/ii', 'cf-embed-two-sum-ii'],
    ['cf-embed', '', 'cf-embed-page'],
    ['cf-embed', undefined, 'cf-embed-page'],
    ['cf-embed', null, 'cf-embed-page'],
    ['cpcontest-embed', 'T1-1700-0', 'cpcontest-embed-T1-1700-0'],
    ['leetcode', 42, 'leetcode-42'],
    ['note-link', 'https://a.b/c?d=1', 'note-link-https---a-b-c-d-1'],
    ['leetcode', 'été ä', 'leetcode--t---'],
  ])('%j with id %j is %j', (prefix, id, label) => {
    expect(windowLabel(prefix, id)).toBe(label)
  })
})

describe('openExternalWindow', () => {
  it('asks for the window with the address as the default title and opens no browser', async () => {
    bridge.on('open_external_window', () => null)
    bridge.on('plugin:opener|open_url', () => null)
    await openExternalWindow({ label: 'cf-1', url: 'https://x.test/p' })
    await openExternalWindow({ label: 'cf-2', url: 'https://x.test/q', title: 'Q' })
    expect(bridge.calls('open_external_window')).toEqual([
      { label: 'cf-1', url: 'https://x.test/p', title: 'https://x.test/p' },
      { label: 'cf-2', url: 'https://x.test/q', title: 'Q' },
    ])
    expect(bridge.calls('plugin:opener|open_url')).toEqual([])
  })

  it('falls back to the system browser when the command is missing or fails, and logs why', async () => {
    bridge.on('plugin:opener|open_url', () => null)
    await openExternalWindow({ label: 'cf-1', url: 'https://x.test/p', title: 'P' })
    expect(bridge.calls('plugin:opener|open_url')).toEqual([{ url: 'https://x.test/p' }])
    expect(warn).toHaveBeenCalledWith(
      '[appWindows] in-app window failed, falling back to browser:',
      'Command open_external_window not allowed by ACL',
    )
  })

  it('never rejects, even when the browser refuses too', async () => {
    bridge.on('open_external_window', () => {
      throw 'only http(s) URLs can be opened'
    })
    bridge.on('plugin:opener|open_url', () => {
      throw 'refused'
    })
    await expect(openExternalWindow({ label: 'x', url: 'file:///etc/passwd' })).resolves.toBeUndefined()
    expect(warn).toHaveBeenCalledWith('[appWindows] system browser open failed:', 'refused')
  })

  it('does nothing for an empty address', async () => {
    await openExternalWindow({ label: 'x', url: '' })
    expect(bridge.invoke).not.toHaveBeenCalled()
  })
})

describe('openInBrowser', () => {
  it('goes only through the opener and swallows its failure', async () => {
    bridge.on('plugin:opener|open_url', () => {
      throw 'Unsupported URL scheme'
    })
    await expect(openInBrowser('file:///tmp/x')).resolves.toBeUndefined()
    expect(bridge.invoke.mock.calls.map((c) => c[0])).toEqual(['plugin:opener|open_url'])
    expect(warn).toHaveBeenCalledWith('[appWindows] system browser open failed:', 'Unsupported URL scheme')
  })

  it('does nothing for an empty address', async () => {
    await openInBrowser('')
    expect(bridge.invoke).not.toHaveBeenCalled()
  })
})

describe('commands of one label', () => {
  const box = { x: 0, y: 0, width: 10, height: 10 }
  const settle = () => new Promise((r) => setTimeout(r, 0))

  it('sends an embed only after the pending close of its label has settled; other labels do not wait', async () => {
    const close = deferred<unknown>()
    bridge.on('close_webview', () => close.promise)
    bridge.on('embed_webview', (a) => ({ adopted: false, alreadyLoaded: a.label === 'b' }))
    const closing = closeWebview('a')
    const embedA = embedWebview({ label: 'a', url: 'https://x.test/', ...box })
    const embedB = embedWebview({ label: 'b', url: 'https://x.test/', ...box })
    await settle()
    expect(bridge.calls('embed_webview').map((c) => c.label)).toEqual(['b'])
    close.resolve(null)
    await closing
    await expect(embedA).resolves.toEqual({ adopted: false, alreadyLoaded: false })
    await expect(embedB).resolves.toEqual({ adopted: false, alreadyLoaded: true })
    expect(bridge.invoke.mock.calls.map((c) => [c[0], c[1]?.label])).toEqual([
      ['close_webview', 'a'],
      ['embed_webview', 'b'],
      ['embed_webview', 'a'],
    ])
  })

  it('lets the next command run after a failure, and each caller gets its own answer', async () => {
    bridge.on('embed_webview', () => {
      throw 'only http(s) URLs can be embedded'
    })
    bridge.on('set_webview_visible', (a) => (a.visible ? null : Promise.reject('hide failed')))
    const embed = embedWebview({ label: 'q', url: 'ftp://x', ...box })
    const hide = setWebviewVisible('q', false)
    const show = setWebviewVisible('q', true)
    await expect(embed).rejects.toBe('only http(s) URLs can be embedded')
    await expect(hide).rejects.toBe('hide failed')
    await expect(show).resolves.toBeNull()
  })

  it('fills in the defaults of an embed and sends the theme as a bool', async () => {
    bridge.on('embed_webview', () => ({ adopted: false, alreadyLoaded: false }))
    bridge.on('set_webview_theme', () => null)
    await embedWebview({ label: 'd', url: 'https://x.test/', ...box, visible: false })
    await setWebviewTheme('d', 1 as unknown as boolean)
    expect(bridge.calls('embed_webview')[0]).toEqual({
      label: 'd',
      url: 'https://x.test/',
      ...box,
      dark: false,
      forceNavigate: false,
      visible: false,
    })
    expect(bridge.calls('set_webview_theme')).toEqual([{ label: 'd', dark: true }])
  })

  it('navigates to an empty address without asking the core', async () => {
    await expect(navigateWebview('n', '')).resolves.toBeNull()
    expect(bridge.invoke).not.toHaveBeenCalled()
  })
})
