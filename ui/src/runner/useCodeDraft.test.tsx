import { act, renderHook, waitFor } from '@testing-library/react'
import type { ReactNode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider } from '@/core/session'
import { bridge } from '@/test/bridge'
import { useCodeDraft } from './useCodeDraft'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const wrapper = ({ children }: { children: ReactNode }) => (
  <SessionProvider user={{ uid: 'u1', getIdToken: async () => 't' }}>{children}</SessionProvider>
)

beforeEach(() => {
  bridge.reset()
  bridge.on('db_get_meta', () => null)
  bridge.on('db_set_meta', () => null)
})
afterEach(() => vi.useRealTimers())

describe('useCodeDraft', () => {
  it('two saves within 600 ms make one write holding both languages', async () => {
    const { result } = renderHook(() => useCodeDraft('dsa', 'two-sum'), { wrapper })
    await waitFor(() => expect(result.current.hydrated).toBe(true))
    vi.useFakeTimers()
    act(() => {
      result.current.save('cpp17', 'int main(){}')
      result.current.save('python', 'print(1)')
    })
    await vi.advanceTimersByTimeAsync(600)
    expect(bridge.calls('db_set_meta')).toEqual([
      { key: 'draft:u1:dsa:two-sum', value: JSON.stringify({ cpp17: 'int main(){}', python: 'print(1)' }) },
    ])
  })

  it.each([
    ['another question', (r: { rerender: (p: { slug: string }) => void }) => r.rerender({ slug: 'other' })],
    ['an unmount', (r: { unmount: () => void }) => r.unmount()],
  ])('%s writes the waiting draft to its own key at once', async (_, leave) => {
    const r = renderHook(({ slug }) => useCodeDraft('dsa', slug), { wrapper, initialProps: { slug: 'two-sum' } })
    await waitFor(() => expect(r.result.current.hydrated).toBe(true))
    // the delayed write never fires here: only the key change or the unmount can send it
    vi.useFakeTimers()
    act(() => r.result.current.save('cpp17', 'typed just now'))
    await act(async () => leave(r as never))
    expect(bridge.calls('db_set_meta').slice(0, 1)).toEqual([
      { key: 'draft:u1:dsa:two-sum', value: JSON.stringify({ cpp17: 'typed just now' }) },
    ])
  })
})
