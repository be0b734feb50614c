// The shell's side of the embedded panels (web views it lays over a placeholder in the page), for page
// tests: every panel command answers on the fake bridge, a test says when a panel's page has loaded,
// and reads back what the page asked of each view.
//   beforeEach(() => { bridge.reset(); panels = fakePanels(bridge) })
// Panels poll and retry on timers; a file that drives them on a fake clock uses `fakePanelClock`,
// `advance` and, after each test, `endPanelTest`.

import { act, cleanup } from '@testing-library/react'
import { vi } from 'vitest'
import type { fakeBridge } from './bridge'

type Bridge = ReturnType<typeof fakeBridge>

/** Commands that only change a view; the shell answers them with nothing. */
const VIEW_COMMANDS = [
  'set_webview_visible',
  'set_webview_theme',
  'update_webview_bounds',
  'navigate_webview',
  'open_external_window',
]

export interface PanelOptions {
  /**
   * The shell keeps one view per label, as it does between pages: embedding a label that is still
   * open adopts its view (and says whether its page had loaded) until the label is closed. Without
   * it every embed makes a new view.
   */
  keepViews?: boolean
}

export function fakePanels(bridge: Bridge, { keepViews = false }: PanelOptions = {}) {
  const live = new Set<string>()
  const loadedLabels = new Set<string>()
  bridge.on('embed_webview', (a) => {
    if (!keepViews) return { adopted: false, alreadyLoaded: false }
    const label = String(a.label)
    const adopted = live.has(label)
    live.add(label)
    if (a.forceNavigate) loadedLabels.delete(label)
    return { adopted, alreadyLoaded: adopted && loadedLabels.has(label) && !a.forceNavigate }
  })
  bridge.on('close_webview', (a) => {
    live.delete(String(a.label))
    loadedLabels.delete(String(a.label))
    return null
  })
  for (const cmd of VIEW_COMMANDS) bridge.on(cmd, () => null)

  return {
    /** The page in `label`'s view reports that it loaded `url`, as the shell tells the page. */
    async loaded(label: string, url = 'https://judge.test/p') {
      loadedLabels.add(label)
      await act(async () => bridge.emit('cf-panel-loaded', { label, url }))
    },
    /** The visibility the page asked for, in order: of every view, or of `label`'s alone. */
    visibility(label?: string): unknown[] {
      return bridge
        .calls('set_webview_visible')
        .filter((c) => label === undefined || c.label === label)
        .map((c) => c.visible)
    },
    /** The labels with a view open (kept views only). */
    openViews(): string[] {
      return [...live]
    },
    /** The label each call of `cmd` named, in order. */
    labels(cmd: string): unknown[] {
      return bridge.calls(cmd).map((c) => c.label)
    },
  }
}

export type FakePanels = ReturnType<typeof fakePanels>

/** Fake clocks for a panel test; `frames` also holds animation frames until the test advances. */
export function fakePanelClock({ frames = false }: { frames?: boolean } = {}) {
  const clocks = ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] as const
  vi.useFakeTimers({ toFake: frames ? [...clocks, 'requestAnimationFrame'] : [...clocks] })
}

/** Moves the fake clock on by `ms` and lets the page take in what ran. */
export const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)))

/** After a panel test: the page goes, the timers its views left run out, then real timers and every mock return. */
export async function endPanelTest() {
  cleanup()
  await vi.runOnlyPendingTimersAsync()
  vi.useRealTimers()
  vi.restoreAllMocks()
}
