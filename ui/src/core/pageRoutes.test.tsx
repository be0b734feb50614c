import { describe, expect, it, vi } from 'vitest'
import { Suspense } from 'react'
import { act, render, screen } from '@testing-library/react'
import { preloadablePage } from './pageRoutes'

const Page = () => <p>the page</p>

const show = (Chunk: ReturnType<typeof preloadablePage>) =>
  render(
    <Suspense fallback={<p>waiting</p>}>
      <Chunk />
    </Suspense>,
  )

describe('preloadablePage', () => {
  it('draws a preloaded page in the first pass, and fetches its module once', async () => {
    const load = vi.fn(async () => ({ default: Page }))
    const chunk = preloadablePage(load)
    await chunk.preload()
    await chunk.preload()
    show(chunk)
    expect(screen.getByText('the page')).toBeInTheDocument()
    expect(screen.queryByText('waiting')).toBeNull()
    expect(load).toHaveBeenCalledTimes(1)
  })

  it('suspends a page that was not preloaded until its module is there', async () => {
    const chunk = preloadablePage(async () => ({ default: Page }))
    show(chunk)
    expect(screen.getByText('waiting')).toBeInTheDocument()
    expect(await screen.findByText('the page')).toBeInTheDocument()
  })

  it('fetches again after a failed preload', async () => {
    const load = vi
      .fn<() => Promise<{ default: typeof Page }>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue({ default: Page })
    const chunk = preloadablePage(load)
    await expect(chunk.preload()).rejects.toThrow('offline')
    await act(() => chunk.preload())
    show(chunk)
    expect(screen.getByText('the page')).toBeInTheDocument()
    expect(load).toHaveBeenCalledTimes(2)
  })
})
