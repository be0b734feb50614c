import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fireEvent, render, screen } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { advance, endPanelTest, fakePanelClock, fakePanels } from '@/test/panels'
import { LeetCodePanel } from './LeetCodePanel'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

let signedIn = false

beforeEach(() => {
  bridge.reset()
  signedIn = false
  fakePanelClock()
  bridge.on('leetcode_login_status', () => ({ signedIn, cookies: signedIn ? ['LEETCODE_SESSION'] : [] }))
  fakePanels(bridge)
})
afterEach(endPanelTest)

const panel = (extra: Partial<Parameters<typeof LeetCodePanel>[0]> = {}) =>
  render(<LeetCodePanel id="dbms-3" title="Joins" problemUrl="https://lc.test/problems/join/" {...extra} />)

describe('LeetCodePanel', () => {
  it('asks for the sign-in state through its panel at once and every 4 s, until unmounted', async () => {
    const view = panel()
    await advance(0)
    expect(bridge.calls('leetcode_login_status')).toEqual([{ label: 'playlist-leetcode-dbms-3' }])
    expect(screen.getByRole('img', { name: 'Not signed in — use "Open in a separate window" to sign in' })).toBeTruthy()

    signedIn = true
    await advance(3_999)
    expect(bridge.calls('leetcode_login_status').length).toBe(1)
    await advance(1)
    expect(bridge.calls('leetcode_login_status').length).toBe(2)
    expect(screen.getByRole('img', { name: 'Signed in to LeetCode' })).toHaveAttribute('title', 'Signed in to LeetCode')

    view.unmount()
    await advance(12_000)
    expect(bridge.calls('leetcode_login_status').length).toBe(2)
  })

  it('re-embeds the same label on each reload', async () => {
    panel()
    await advance(0)
    for (const n of [1, 2]) {
      fireEvent.click(screen.getByRole('button', { name: 'Reload the problem panel' }))
      await advance(150)
      expect(bridge.calls('close_webview').length).toBe(n)
      expect(bridge.calls('embed_webview').length).toBe(n + 1)
    }
    expect(new Set(bridge.calls('embed_webview').map((c) => c.label))).toEqual(new Set(['playlist-leetcode-dbms-3']))
    expect(bridge.calls('embed_webview').every((c) => c.dark === false)).toBe(true)
  })

  it('opens the problem in its own window titled after the lecture', async () => {
    panel({ title: '' })
    fireEvent.click(screen.getByRole('button', { name: 'Open in a separate app window instead' }))
    await advance(0)
    expect(bridge.calls('open_external_window')).toEqual([
      { label: 'leetcode-dbms-3', url: 'https://lc.test/problems/join/', title: 'LeetCode — dbms-3' },
    ])
  })

  it('shows the reading-mode and back buttons only when the host offers them', () => {
    const view = panel()
    expect(screen.queryByRole('button', { name: 'Back to notes' })).toBeNull()
    expect(screen.queryByRole('button', { name: /reading mode/i })).toBeNull()

    const onClose = vi.fn()
    const onToggleMaximize = vi.fn()
    view.rerender(
      <LeetCodePanel
        id="dbms-3"
        title="Joins"
        problemUrl="https://lc.test/problems/join/"
        onClose={onClose}
        onToggleMaximize={onToggleMaximize}
        isMaximized
      />,
    )
    fireEvent.click(screen.getByRole('button', { name: 'Exit reading mode' }))
    fireEvent.click(screen.getByRole('button', { name: 'Back to notes' }))
    expect(onToggleMaximize).toHaveBeenCalledOnce()
    expect(onClose).toHaveBeenCalledOnce()
  })
})
