// @vitest-environment jsdom
import { renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { getSectionEntries, resetSectionBanks, useSectionBank } from './questionBankLocal'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

beforeEach(() => {
  resetSectionBanks()
  bridge.reset()
  vi.restoreAllMocks()
})

describe('the section cache', () => {
  it.each([
    ['a read that answers fills every view of the section', () => [{ slug: 'two-sum', frontmatter: '' }], ['two-sum']],
    [
      'a read that fails leaves the section empty, logged, and not loading',
      () => {
        throw 'store closed'
      },
      [],
    ],
  ])('%s, reading it once', async (_name, answer, slugs) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.on('db_list_section', answer)
    const one = renderHook(() => useSectionBank('dsa'))
    const two = renderHook(() => useSectionBank('dsa'))
    expect(one.result.current).toBe(true)
    await waitFor(() => expect(one.result.current).toBe(false))
    expect(two.result.current).toBe(false)
    expect(getSectionEntries('dsa').map((q) => q.slug)).toEqual(slugs)
    expect(bridge.calls('db_list_section')).toEqual([{ section: 'dsa' }])
    if (!slugs.length) expect(error).toHaveBeenCalledWith('[questionBankLocal] failed to load "dsa":', 'store closed')
  })
})
