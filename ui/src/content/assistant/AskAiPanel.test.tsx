import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AskAiPanel, askSuggestions } from '.'

const fetchMock = vi.fn()
beforeEach(() => {
  fetchMock.mockReset()
  vi.stubGlobal('fetch', fetchMock)
})
afterEach(() => vi.unstubAllGlobals())

describe('askSuggestions', () => {
  it.each([
    ['OS', 'Paging', 'Explain "Paging" in simple terms', 'Common interview questions on OS'],
    [undefined, undefined, 'Give me a quick overview of this topic', 'Common interview questions on this'],
  ])('%s / %s', (subject, topic, first, last) => {
    const list = askSuggestions(subject, topic)
    expect(list[0]).toBe(first)
    expect(list[2]).toBe(last)
  })
})

describe('AskAiPanel', () => {
  it('sends once on a double Enter, renders the reply as Markdown, and Retry resends the conversation', async () => {
    fetchMock
      .mockResolvedValueOnce(new Response('{"error":"quota"}', { status: 429 }))
      .mockResolvedValueOnce(new Response('{"reply":"**Pages** map to frames"}', { status: 200 }))
    const u = userEvent.setup()
    render(<AskAiPanel open onClose={() => undefined} subject="OS" topic="Paging" />)
    expect(screen.getByRole('dialog', { name: 'Ask AI' })).toBeInTheDocument()
    await u.type(screen.getByPlaceholderText('Ask about OS…'), 'what is a page?')
    await u.keyboard('{Enter}{Enter}')
    expect(await screen.findByRole('alert')).toHaveTextContent('quota')
    expect(fetchMock).toHaveBeenCalledTimes(1)
    await u.click(screen.getByRole('button', { name: 'Retry' }))
    expect(await screen.findByText('Pages')).toHaveProperty('tagName', 'STRONG')
    const bodies = fetchMock.mock.calls.map((c) => JSON.parse(c[1].body as string))
    expect(bodies[1]).toEqual(bodies[0])
    expect(bodies[0]).toEqual({
      mode: 'ask',
      subject: 'OS',
      topic: 'Paging',
      messages: [{ role: 'user', text: 'what is a page?' }],
    })
  })

  it('Escape closes', async () => {
    const onClose = vi.fn()
    render(<AskAiPanel open onClose={onClose} />)
    await userEvent.keyboard('{Escape}')
    expect(onClose).toHaveBeenCalled()
  })
})
