import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render, screen } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { advance, endPanelTest, fakePanelClock, fakePanels, type FakePanels } from '@/test/panels'
import { EmbeddedCfPanel, type EmbeddedCfPanelProps } from './EmbeddedCfPanel'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

let panels: FakePanels
let t0 = 0

const flush = () => advance(0)

async function pageLoaded(label: string, url = 'https://judge.test/p') {
  await panels.loaded(label, url)
  await flush()
}

function mount(props: Partial<EmbeddedCfPanelProps> = {}) {
  const base = { label: 'cp-a', url: 'https://judge.test/p', ...props }
  const view = render(<EmbeddedCfPanel {...base} />)
  return {
    ...view,
    update: (next: Partial<EmbeddedCfPanelProps>) => view.rerender(<EmbeddedCfPanel {...base} {...next} />),
  }
}

beforeEach(() => {
  bridge.reset()
  panels = fakePanels(bridge, { keepViews: true })
  fakePanelClock({ frames: true })
  t0 = Date.now()
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  // jsdom lays nothing out: the placeholder is given a rectangle of its own.
  vi.spyOn(HTMLElement.prototype, 'getClientRects').mockReturnValue([{}] as unknown as DOMRectList)
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(
    new DOMRect(10.4, 20.6, 300.2, 0.3) as DOMRect,
  )
})
afterEach(endPanelTest)

describe('EmbeddedCfPanel loading', () => {
  it('creates the view hidden at the rounded placeholder and shows it once its page reports loading', async () => {
    const onNavigated = vi.fn()
    mount({ onNavigated })
    await flush()
    expect(bridge.calls('embed_webview')).toEqual([
      {
        label: 'cp-a',
        url: 'https://judge.test/p',
        x: 10,
        y: 21,
        width: 300,
        height: 1,
        dark: false,
        forceNavigate: false,
        visible: false,
      },
    ])
    expect(screen.getByLabelText('Loading the problem page')).toBeInTheDocument()
    expect(panels.visibility('cp-a')).toEqual([false])

    await pageLoaded('cp-a', 'https://judge.test/p?x=1')
    expect(panels.visibility('cp-a')).toEqual([false, true])
    expect(onNavigated).toHaveBeenCalledWith('https://judge.test/p?x=1')
    expect(screen.queryByLabelText('Loading the problem page')).toBeNull()
  })

  it('ignores another label’s load event, and reads a bare payload as a label', async () => {
    mount()
    await flush()
    await act(async () => bridge.emit('cf-panel-loaded', { label: 'cp-b', url: 'https://judge.test/q' }))
    await act(async () => bridge.emit('cf-panel-loaded', 'cp-other'))
    await flush()
    expect(panels.visibility('cp-a')).toEqual([false])
    await act(async () => bridge.emit('cf-panel-loaded', 'cp-a'))
    await flush()
    expect(panels.visibility('cp-a')).toEqual([false, true])
  })

  it('keeps a hidden panel hidden after loading and shows it when hidden is cleared', async () => {
    const view = mount({ hidden: true })
    await flush()
    await pageLoaded('cp-a')
    expect(panels.visibility('cp-a')).toEqual([false, false])
    view.update({ hidden: false })
    await flush()
    expect(panels.visibility('cp-a')).toEqual([false, false, true])
  })

  it('re-embeds after 8, 12, 16 and 20 s with a forced navigation, and gives up when the 24 s watchdog fires', async () => {
    const onOpenExternally = vi.fn()
    const embeds: number[] = []
    bridge.on('embed_webview', () => {
      embeds.push(Date.now() - t0)
      return { adopted: false, alreadyLoaded: false }
    })
    mount({ onOpenExternally })
    await advance(80_599)
    expect(embeds).toEqual([0, 8_150, 20_300, 36_450, 56_600])
    expect(bridge.calls('close_webview').length).toBe(4)
    expect(bridge.calls('embed_webview').map((c) => c.forceNavigate)).toEqual([false, true, true, true, true])
    expect(screen.queryByRole('alert')).toBeNull()

    await advance(1)
    expect(screen.getByRole('alert')).toHaveTextContent("The problem page couldn't be embedded here.")
    screen.getByRole('button', { name: 'Open in a window' }).click()
    expect(onOpenExternally).toHaveBeenCalledOnce()
    await advance(60_000)
    expect(bridge.calls('embed_webview').length).toBe(5)
    expect(panels.visibility('cp-a')).not.toContain(true)
  })

  it('logs a failed embed and counts it toward the retries', async () => {
    bridge.on('embed_webview', () => Promise.reject('only http(s) URLs can be embedded'))
    mount()
    await flush()
    expect(console.error).toHaveBeenCalledWith('[EmbeddedCfPanel] embed failed:', 'only http(s) URLs can be embedded')
    await advance(8_000 + 12_000 + 16_000 + 20_000 + 4 * 150)
    expect(bridge.calls('embed_webview').length).toBe(5)
    expect(screen.getByRole('alert')).toBeInTheDocument()
  })

  it('closes the view and embeds it afresh for each new reload counter, with the same label', async () => {
    const view = mount()
    await flush()
    await pageLoaded('cp-a')
    for (const nonce of [1, 2]) {
      view.update({ reloadNonce: nonce })
      await flush()
      expect(panels.labels('close_webview')).toEqual(Array(nonce).fill('cp-a'))
      expect(bridge.calls('embed_webview').length).toBe(nonce)
      await advance(150)
      expect(bridge.calls('embed_webview').length).toBe(nonce + 1)
    }
    expect(new Set(panels.labels('embed_webview'))).toEqual(new Set(['cp-a']))
  })
})

describe('EmbeddedCfPanel labels', () => {
  it('hides A without closing it on a switch to B, and adopts A loaded when switching back', async () => {
    const view = mount({ label: 'A' })
    await flush()
    await pageLoaded('A')
    view.update({ label: 'B' })
    await flush()
    await advance(1_000)
    expect(panels.visibility('A')).toEqual([false, true, false])
    expect(panels.labels('close_webview')).toEqual([])

    view.update({ label: 'A' })
    await flush()
    expect(panels.visibility('A').slice(3).at(-1)).toBe(true)
    expect(bridge.calls('embed_webview').map((c) => c.label)).toEqual(['A', 'B', 'A'])
    expect(screen.queryByLabelText('Loading the problem page')).toBeNull()
  })

  it('hides every view on unmount and closes them all 200 ms later', async () => {
    const view = mount({ label: 'A' })
    await flush()
    view.update({ label: 'B' })
    await flush()
    view.update({ label: 'C' })
    await flush()
    const hidesBefore = bridge.calls('set_webview_visible').length
    view.unmount()
    await flush()
    expect(
      bridge
        .calls('set_webview_visible')
        .slice(hidesBefore)
        .map((c) => [c.label, c.visible]),
    ).toEqual(
      expect.arrayContaining([
        ['C', false],
        ['A', false],
        ['B', false],
      ]),
    )
    await advance(199)
    expect(panels.labels('close_webview')).toEqual([])
    await advance(1)
    expect(panels.labels('close_webview').sort()).toEqual(['A', 'B', 'C'])
    expect(panels.openViews()).toEqual([])
  })

  it('lets a panel moved elsewhere in the page adopt its view instead of closing it', async () => {
    const one = render(<EmbeddedCfPanel label="A" url="https://judge.test/p" />)
    await flush()
    await pageLoaded('A')
    one.rerender(
      <section>
        <EmbeddedCfPanel label="A" url="https://judge.test/p" />
      </section>,
    )
    await flush()
    await advance(1_000)
    expect(panels.labels('close_webview')).toEqual([])
    expect(panels.visibility('A').at(-1)).toBe(true)
  })

  it('keeps at most four earlier views open, closing the least recently shown first', async () => {
    const view = mount({ label: 'L0' })
    await flush()
    for (const label of ['L1', 'L2', 'L3', 'L4', 'L0', 'L5', 'L6']) {
      view.update({ label })
      await flush()
    }
    await advance(1_000)
    // L0 was shown again before L5, so L1 and L2 were the oldest
    expect(panels.labels('close_webview')).toEqual(['L1', 'L2'])
    expect(panels.openViews().sort()).toEqual(['L0', 'L3', 'L4', 'L5', 'L6'])
  })
})

describe('EmbeddedCfPanel bounds', () => {
  it('reports a changed rectangle once per frame and nothing while it stays put or is not displayed', async () => {
    mount()
    await flush()
    const rect = vi.mocked(HTMLElement.prototype.getBoundingClientRect)
    await advance(1_100)
    expect(bridge.calls('update_webview_bounds')).toEqual([])

    rect.mockReturnValue(new DOMRect(12, 20, 400, 500) as DOMRect)
    window.dispatchEvent(new Event('resize'))
    window.dispatchEvent(new Event('resize'))
    await advance(600)
    expect(bridge.calls('update_webview_bounds')).toEqual([{ label: 'cp-a', x: 12, y: 20, width: 400, height: 500 }])

    rect.mockReturnValue(new DOMRect(0, 0, 50, 50) as DOMRect)
    vi.mocked(HTMLElement.prototype.getClientRects).mockReturnValue([] as unknown as DOMRectList)
    await advance(1_100)
    expect(bridge.calls('update_webview_bounds').length).toBe(1)
  })

  it('applies a theme chosen while loading once the page has loaded', async () => {
    const view = mount()
    await flush()
    view.update({ dark: true })
    await flush()
    expect(bridge.calls('set_webview_theme')).toEqual([])
    await pageLoaded('cp-a')
    expect(bridge.calls('set_webview_theme')).toEqual([{ label: 'cp-a', dark: true }])
  })
})
