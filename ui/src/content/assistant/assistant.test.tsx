import { render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SITE_BASE } from '../site'
import { AiCoachPanel, chatAboutProblem, coachAptitudeAnswer, gradeConceptAnswer } from '.'

const fetchMock = vi.fn()
beforeEach(() => {
  fetchMock.mockReset()
  vi.stubGlobal('fetch', fetchMock)
})
afterEach(() => vi.unstubAllGlobals())

const answer = (status: number, body: string) =>
  fetchMock.mockResolvedValue(new Response(body, { status, headers: { 'Content-Type': 'text/plain' } }))
const sent = () => JSON.parse(fetchMock.mock.calls[0][1].body as string) as Record<string, unknown>

describe('clients', () => {
  const q = {
    topic: 'Percentages',
    difficulty: 'Easy',
    statement: 'S',
    solution: 'sol',
    numeric: { value: 20, tolerance: 0, unit: '%', aliases: [] },
  }
  const calls: [string, () => Promise<unknown>][] = [
    ['assistant', () => chatAboutProblem({ title: 'T' })],
    ['concept grader', () => gradeConceptAnswer(q, '  my answer ')],
    ['aptitude coach', () => coachAptitudeAnswer(q, { isCorrect: false, userAnswer: '25' })],
  ]

  it.each([
    [
      'assistant',
      200,
      '<!DOCTYPE html><p>site</p>',
      "AI assistant endpoint returned HTML, not JSON — the deployed site's /ai-code-review Function is not routed.",
    ],
    ['assistant', 200, '[1]', 'AI assistant returned an unexpected response shape.'],
    ['assistant', 502, 'gateway', 'AI assistant returned 502'],
    [
      'concept grader',
      200,
      '  <html>',
      "Grader returned HTML, not a verdict — the /grade-concept Function isn't deployed or routed.",
    ],
    ['concept grader', 200, '{"verdict":"correct","score":90}', 'Grader returned an unexpected response shape.'],
    ['concept grader', 500, '{"error":"rubric missing"}', 'rubric missing'],
    ['concept grader', 503, '', 'Grading failed (HTTP 503)'],
    ['aptitude coach', 429, '{"error":"err","provider":"groq"}', 'err [groq]'],
    ['aptitude coach', 429, '{}', 'Aptitude evaluator returned 429'],
    [
      'aptitude coach',
      200,
      '<html>',
      'Aptitude evaluator returned HTML, not feedback — the /evaluate-aptitude Function is not deployed or not routed.',
    ],
  ])('%s: %i %s', async (client, status, body, message) => {
    answer(status, body)
    await expect(calls.find(([c]) => c === client)![1]()).rejects.toThrow(message)
  })

  it('post JSON to the site with the request shapes', async () => {
    answer(200, '{"reply":"hi"}')
    await chatAboutProblem({ title: 'T', hints: ['a', 'b'] })
    expect(fetchMock.mock.calls[0][0]).toBe(`${SITE_BASE}/ai-code-review`)
    expect(fetchMock.mock.calls[0][1].headers).toEqual({ 'Content-Type': 'application/json' })
    expect(sent()).toEqual({
      mode: 'chat',
      title: 'T',
      difficulty: '',
      statement: '',
      hints: 'a\nb',
      solution: '',
      language: '',
      source: '',
      messages: [],
    })
    fetchMock.mockClear()
    answer(200, '{"is_correct":true}')
    await gradeConceptAnswer(q, '  my answer ')
    expect(sent()).toMatchObject({ evaluationMethod: 'ai', questionType: null, expected: 'sol', answer: 'my answer' })
    fetchMock.mockClear()
    answer(200, '{"is_correct":false}')
    await coachAptitudeAnswer(q, { isCorrect: false, userAnswer: '25' })
    expect(sent()).toMatchObject({
      questionType: 'numerical',
      correctValue: 20,
      unit: '%',
      userAnswer: '25',
      isCorrect: false,
    })
    expect(sent()).not.toHaveProperty('reasoning')
  })
})

describe('AiCoachPanel', () => {
  const question = { title: 'Two Sum', difficulty: 'Easy', statement: 'S', hints: ['h'] }

  it('asks for sign-in without a user', () => {
    render(<AiCoachPanel question={question} signedIn={false} />)
    expect(screen.getByText('Sign in to use AI Help on your solution.')).toBeInTheDocument()
  })

  it('a double Enter sends once; the echo provider reads as the offline stub', async () => {
    let release!: (r: Response) => void
    fetchMock.mockReturnValue(new Promise<Response>((r) => (release = r)))
    const u = userEvent.setup()
    render(<AiCoachPanel question={question} signedIn language="python" source="x = 1" />)
    await u.type(screen.getByRole('textbox'), 'why?')
    await u.keyboard('{Enter}{Enter}')
    expect(fetchMock).toHaveBeenCalledTimes(1)
    expect(screen.getByText('Thinking…')).toBeInTheDocument()
    release(new Response('{"reply":"look at i","provider":"echo-stub"}', { status: 200 }))
    expect(await screen.findByText('look at i')).toBeInTheDocument()
    expect(screen.getByText('AI not configured — showing offline stub')).toBeInTheDocument()
    expect(sent()).toMatchObject({ language: 'python', source: 'x = 1', messages: [{ role: 'user', text: 'why?' }] })
  })

  it('a failure keeps the message and says how to retry', async () => {
    answer(429, '{"error":"slow down"}')
    const u = userEvent.setup()
    render(<AiCoachPanel question={question} signedIn />)
    await u.click(screen.getByRole('button', { name: 'What edge cases am I missing?' }))
    await waitFor(() =>
      expect(screen.getByRole('alert')).toHaveTextContent(
        'slow down — your message is still above, send another to retry.',
      ),
    )
    expect(screen.getByText('What edge cases am I missing?')).toBeInTheDocument()
  })
})
