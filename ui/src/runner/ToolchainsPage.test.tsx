import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider } from '@/core/frameParts'
import { bridge } from '@/test/bridge'
import { plainFrameParts } from '@/test/plainFrame'
import ToolchainsPage, { userOs } from './ToolchainsPage'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const status = (extra: Record<string, boolean> = {}) => ({
  cpp: { available: true, command: 'g++', version: 'g++ 12.2' },
  python: { available: extra.python ?? false, command: 'python3', version: '3.11' },
})

function mount() {
  return render(
    <MemoryRouter>
      <FramePartsProvider parts={plainFrameParts}>
        <ToolchainsPage />
      </FramePartsProvider>
    </MemoryRouter>,
  )
}

beforeEach(() => bridge.reset())
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('ToolchainsPage', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'ubuntu'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
  ])('%s is %s', (ua, os) => expect(userOs(ua)).toBe(os))

  it('lists rows in answer order with the Linux command first', async () => {
    bridge.on('detect_toolchains', () => status())
    mount()
    const rows = await screen.findAllByRole('listitem')
    expect(rows.map((r) => r.dataset.toolchain)).toEqual(['cpp', 'python'])
    expect(rows[0]).toHaveTextContent('g++ — g++ 12.2')
    const hints = within(rows[1]).getByTestId('hints-python')
    const first = hints.querySelector('[data-os]') as HTMLElement
    expect(first.dataset.os).toBe('ubuntu')
    expect(first).toHaveTextContent('Ubuntu / DebianYour OS')
    expect(first).toHaveTextContent('sudo apt update && sudo apt install python3')
  })

  it('is disabled while checking and keeps the list when a re-check fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.on('detect_toolchains', () => status())
    mount()
    await screen.findAllByRole('listitem')
    let fail!: (e: unknown) => void
    bridge.on('detect_toolchains', () => new Promise((_, reject) => (fail = reject)))
    fireEvent.click(screen.getByRole('button', { name: /Re-check/ }))
    const busy = screen.getByRole('button', { name: /Checking\.\.\./ })
    expect(busy).toBeDisabled()
    await act(async () => fail('probe crashed'))
    expect(screen.getByRole('button', { name: /Re-check/ })).not.toBeDisabled()
    expect(screen.getAllByRole('listitem')).toHaveLength(2)
    expect(console.error).toHaveBeenCalledWith('[Toolchains] detection failed:', 'probe crashed')
  })

  it('marks a copied command for 1.5 s', async () => {
    bridge.on('detect_toolchains', () => status())
    Object.assign(navigator, { clipboard: { writeText: vi.fn(async () => undefined) } })
    mount()
    await screen.findAllByRole('listitem')
    vi.useFakeTimers()
    fireEvent.click(screen.getAllByTitle('Click to copy')[0])
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith('sudo apt update && sudo apt install python3')
    expect(screen.getByTestId('copied')).toBeInTheDocument()
    await act(async () => vi.advanceTimersByTime(1499))
    expect(screen.queryByTestId('copied')).not.toBeNull()
    await act(async () => vi.advanceTimersByTime(1))
    expect(screen.queryByTestId('copied')).toBeNull()
  })
})
