import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, renderHook } from '@testing-library/react'
import type { ReactNode } from 'react'
import { ThemeProvider, useTheme } from './ThemeContext'
import { initialTheme } from './themeValue'
import { SidebarProvider, useSidebar } from './SidebarContext'
import { useFrameParts } from './frameParts'
import { installResizeRepaint } from './resizeRepaint'
import { stubMatchMedia } from '@/test/auth'

const invoke = vi.fn()
vi.mock('./ipc', () => ({ invoke: (...a: unknown[]) => invoke(...a) }))

import { toggleFullscreen } from './fullscreen'
import { printPage } from './printPage'

beforeEach(() => {
  localStorage.clear()
  invoke.mockReset()
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('theme', () => {
  it.each([
    ['dark', [], 'dark'],
    ['light', ['(prefers-color-scheme: dark)'], 'light'],
    ['Dark', ['(prefers-color-scheme: dark)'], 'dark'],
    ['', [], 'light'],
    [null, ['(prefers-color-scheme: dark)'], 'dark'],
  ])('stored %j with system %j starts %s', (stored, matching, theme) => {
    if (stored !== null) localStorage.setItem('quarn:theme', stored)
    stubMatchMedia(matching)
    expect(initialTheme()).toBe(theme)
  })

  it('stores the first value and follows setTheme / toggleTheme on the root element', () => {
    const { result } = renderHook(() => useTheme(), {
      wrapper: ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>,
    })
    expect(localStorage.getItem('quarn:theme')).toBe('light')
    act(() => result.current.setTheme('dark'))
    expect(document.documentElement.dataset.theme).toBe('dark')
    act(() => result.current.setTheme('DARK'))
    expect(result.current.theme).toBe('light')
    act(() => result.current.toggleTheme())
    expect(localStorage.getItem('quarn:theme')).toBe('dark')
  })

  it('a storage that throws falls back to the system preference', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    stubMatchMedia(['(prefers-color-scheme: dark)'])
    expect(initialTheme()).toBe('dark')
  })

  it.each([
    ['useTheme', () => useTheme(), 'useTheme must be used within a ThemeProvider'],
    ['useSidebar', () => useSidebar(), 'useSidebar() must be used inside <SidebarProvider>'],
    ['useFrameParts', () => useFrameParts(), 'useFrameParts must be used within a FramePartsProvider'],
  ] as [string, () => unknown, string][])('%s outside its provider throws', (_name, hook, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    expect(() => renderHook(hook)).toThrow(message)
  })
})

describe('sidebar state', () => {
  const wrapper = ({ children }: { children: ReactNode }) => <SidebarProvider>{children}</SidebarProvider>

  it('first start is collapsed and stores "1"; a toggle stores "0"', () => {
    const { result } = renderHook(() => useSidebar(), { wrapper })
    expect(result.current.collapsed).toBe(true)
    expect(localStorage.getItem('quarn:sidebar-collapsed')).toBe('1')
    act(() => result.current.toggleSidebar())
    expect(localStorage.getItem('quarn:sidebar-collapsed')).toBe('0')
  })

  it('keeps the body from scrolling while the drawer is open', () => {
    const { result } = renderHook(() => useSidebar(), { wrapper })
    act(() => result.current.openMobile())
    expect(document.body.style.overflow).toBe('hidden')
    act(() => result.current.closeMobile())
    expect(document.body.style.overflow).toBe('')
  })
})

describe('shell commands', () => {
  it.each([
    ['windowed', async () => false, true],
    ['fullscreen', async () => true, false],
    ['a failing query', async () => Promise.reject('no window'), true],
  ])('F11 from %s sets fullscreen %s', async (_name, answer, value) => {
    invoke.mockImplementation((cmd: string) =>
      cmd === 'plugin:window|is_fullscreen' ? answer() : Promise.reject('ignored'),
    )
    await toggleFullscreen()
    expect(invoke).toHaveBeenLastCalledWith('plugin:window|set_fullscreen', { label: 'main', value })
  })

  it.each([
    ['the shell prints', async () => null, 0],
    ['the shell refuses', async () => Promise.reject('Command print_page not allowed by ACL'), 1],
  ])('printPage when %s calls the browser print %i times', async (_name, answer, prints) => {
    invoke.mockImplementation(answer)
    const print = vi.fn()
    vi.stubGlobal('print', print)
    await expect(printPage()).resolves.toBeUndefined()
    expect(invoke).toHaveBeenCalledWith('print_page', {})
    expect(print).toHaveBeenCalledTimes(prints)
  })

  it('a burst of resizes repaints once in the next frame', () => {
    const frames: FrameRequestCallback[] = []
    let nextId = 0
    const cancelled = new Set<number>()
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
      frames.push(cb)
      return ++nextId
    })
    vi.stubGlobal('cancelAnimationFrame', (id: number) => cancelled.add(id))
    const heights = vi.spyOn(document.documentElement, 'offsetHeight', 'get').mockReturnValue(0)
    const remove = installResizeRepaint(window)
    for (let i = 0; i < 5; i++) window.dispatchEvent(new Event('resize'))
    frames.forEach((cb, i) => {
      if (!cancelled.has(i + 1)) cb(0)
    })
    expect(heights).toHaveBeenCalledTimes(1)
    expect(document.documentElement.style.transform).toBe('')
    remove()
  })
})
