import { act, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toQuestion } from '@/content'
import { AptitudePanel } from './AptitudePanel'
import { ConceptPanel } from './ConceptPanel'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

interface Pending {
  path: string
  body: Record<string, unknown>
  signal: AbortSignal | undefined
  answer: (status: number, body: unknown) => void
}

let pending: Pending[]

beforeEach(() => {
  pending = []
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (url: string, init: RequestInit) =>
        new Promise<Response>((resolve, reject) => {
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
          pending.push({
            path: new URL(url).pathname,
            body: JSON.parse(String(init.body)) as Record<string, unknown>,
            signal: init.signal ?? undefined,
            answer: (status, body) => resolve(new Response(JSON.stringify(body), { status })),
          })
        }),
    ),
  )
})

afterEach(() => {
  vi.unstubAllGlobals()
})

const numericQuestion = toQuestion('aptitude', {
  slug: 'profit',
  body: '---\ntitle: Profit\n---\nWhat is the profit?\n\n<!-- ANSWER -->\n```json\n{"value": 250000, "unit": "rupees"}\n```',
})
const conceptQuestion = toQuestion('cs', {
  slug: 'tcp',
  body: '---\ntitle: TCP\nevaluationMethod: ai\n---\nExplain the handshake.',
})

describe('AptitudePanel', () => {
  it('grades at once, sends one coaching request for a double submit, and shows the card', async () => {
    const onAttempt = vi.fn()
    const onCorrect = vi.fn()
    render(<AptitudePanel question={numericQuestion} onAttempt={onAttempt} onCorrect={onCorrect} />)
    await userEvent.type(screen.getByPlaceholderText('Type your numeric answer…'), '2.5 lakh')
    const submit = screen.getByRole('button', { name: 'Submit answer' })
    act(() => {
      submit.click()
      submit.click()
    })
    expect(screen.getByRole('status')).toHaveTextContent('Correct!answer: 250000 rupees')
    expect(screen.getByText('Generating personalised feedback…')).toBeInTheDocument()
    expect(pending.map((p) => p.path)).toEqual(['/evaluate-aptitude'])
    expect(pending[0].body).toMatchObject({ isCorrect: true, userAnswer: '2.5 lakh', correctValue: 250000 })
    expect([onAttempt.mock.calls.length, onCorrect.mock.calls.length]).toEqual([1, 1])
    await act(async () =>
      pending[0].answer(200, { is_correct: true, score: 55, explanation: 'Scaled **right**.', provider: 'fake-llm' }),
    )
    expect(await screen.findByText('55/100')).toHaveStyle({ color: 'var(--orange)' })
    expect(screen.getByText('right').tagName).toBe('STRONG')
    expect(screen.getByText('graded by fake-llm')).toBeInTheDocument()
  })

  it('drops a coaching answer that arrives after "Try again" and cancels it', async () => {
    render(<AptitudePanel question={numericQuestion} />)
    await userEvent.type(screen.getByPlaceholderText('Type your numeric answer…'), '3')
    await userEvent.click(screen.getByRole('button', { name: 'Submit answer' }))
    expect(screen.getByRole('status')).toHaveTextContent('Not quite.')
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }))
    expect(pending[0].signal?.aborted).toBe(true)
    await act(async () => pending[0].answer(200, { is_correct: false, score: 10 }))
    expect(screen.queryByText('AI evaluation')).toBeNull()
    expect(screen.queryByText('AI coaching is unavailable right now.')).toBeNull()
    expect(screen.getByPlaceholderText('Type your numeric answer…')).toHaveValue('')
  })

  it('cancels the coaching request when the panel goes away', async () => {
    const { unmount } = render(<AptitudePanel question={numericQuestion} />)
    await userEvent.type(screen.getByPlaceholderText('Type your numeric answer…'), '1')
    await userEvent.click(screen.getByRole('button', { name: 'Submit answer' }))
    unmount()
    expect(pending[0].signal?.aborted).toBe(true)
  })

  it('keeps the local grade when coaching fails', async () => {
    render(<AptitudePanel question={numericQuestion} />)
    await userEvent.type(screen.getByPlaceholderText('Type your numeric answer…'), '250000')
    await userEvent.click(screen.getByRole('button', { name: 'Submit answer' }))
    await act(async () => pending[0].answer(503, { error: 'model overloaded' }))
    expect(screen.getByText('AI coaching is unavailable right now.')).toBeInTheDocument()
    expect(screen.getByText('model overloaded')).toBeInTheDocument()
    expect(screen.getByRole('status')).toHaveTextContent('Correct!')
  })
})

describe('ConceptPanel', () => {
  it.each([
    [{ is_correct: true, verdict: 'brilliant', score: 90 }, 'Incorrect · 90/100', 1],
    [{ is_correct: false, verdict: 'partially_correct', score: 50 }, 'Partially correct · 50/100', 0],
    [{ is_correct: true, verdict: 'correct', score: 100 }, 'Correct · 100/100', 1],
  ])('shows %j as %j, is_correct deciding the solved report', async (verdict, label, corrects) => {
    const onCorrect = vi.fn()
    const onAttempt = vi.fn()
    render(<ConceptPanel question={conceptQuestion} onCorrect={onCorrect} onAttempt={onAttempt} />)
    await userEvent.type(screen.getByRole('textbox'), 'SYN, SYN-ACK, ACK')
    const submit = screen.getByRole('button', { name: 'Submit' })
    act(() => {
      submit.click()
      submit.click()
    })
    expect(pending).toHaveLength(1)
    expect(screen.getByText('The AI grader is reading your answer against the rubric…')).toBeInTheDocument()
    await act(async () => pending[0].answer(200, { ...verdict, matched_criteria: ['three steps', 'flags'] }))
    expect(screen.getByText(label)).toBeInTheDocument()
    expect(screen.getByText('Hit: three steps · flags')).toBeInTheDocument()
    expect(onCorrect).toHaveBeenCalledTimes(corrects)
    expect(onAttempt).toHaveBeenCalledTimes(1)
    expect(screen.getByRole('textbox')).toHaveAttribute('readonly')
  })

  it('shows the routing text of an HTML answer and lets the user submit again', async () => {
    render(<ConceptPanel question={conceptQuestion} />)
    await userEvent.type(screen.getByRole('textbox'), 'an answer')
    await userEvent.click(screen.getByRole('button', { name: 'Submit' }))
    await act(async () => pending[0].answer(200, '<!doctype html><html></html>' as unknown as Record<string, unknown>))
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('AI grading is unavailable right now ('))
    expect(screen.getByRole('button', { name: 'Submit' })).toBeEnabled()
  })

  it('drops a verdict that arrives after "Try another answer"', async () => {
    const onCorrect = vi.fn()
    render(<ConceptPanel question={conceptQuestion} onCorrect={onCorrect} />)
    await userEvent.type(screen.getByRole('textbox'), 'first')
    await userEvent.click(screen.getByRole('button', { name: 'Submit' }))
    await userEvent.click(screen.getByRole('button', { name: 'Try another answer' }))
    await act(async () => pending[0].answer(200, { is_correct: true, verdict: 'correct', score: 100 }))
    expect(screen.queryByText('Correct · 100/100')).toBeNull()
    expect(onCorrect).not.toHaveBeenCalled()
  })
})
