import { act, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { toQuestion } from '@/content'
import { SqlFeedbackPanel } from './SqlFeedbackPanel'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
// the SQL runner is tested with the runner; here it only reports a run and the query text
vi.mock('@/runner', async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  SqlRunner: ({ onAttempt, onQueryChange }: { onAttempt?: () => void; onQueryChange?: (q: string) => void }) => (
    <button
      type="button"
      onClick={() => {
        onQueryChange?.('SELECT 1')
        onAttempt?.()
      }}
    >
      fake run
    </button>
  ),
}))

let replies: { status: number; body: unknown }[]
let bodies: Record<string, unknown>[]

beforeEach(() => {
  bodies = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_url: string, init: RequestInit) => {
      bodies.push(JSON.parse(String(init.body)) as Record<string, unknown>)
      const reply = replies.shift()!
      return new Response(JSON.stringify(reply.body), { status: reply.status })
    }),
  )
})
afterEach(() => vi.unstubAllGlobals())

const question = toQuestion('sql-practice', { slug: 'e', body: '---\ntitle: E\n---\nList them.' })

it('asks for feedback only after a run, retries a failure, and reports a correct verdict', async () => {
  replies = [
    { status: 502, body: 'bad gateway' },
    { status: 200, body: { verdict: 'correct', score: 100, feedback: 'Spot on.', missed_criteria: ['alias'] } },
  ]
  const onAttempt = vi.fn()
  const onCorrect = vi.fn()
  render(<SqlFeedbackPanel question={question} section="sql-practice" onAttempt={onAttempt} onCorrect={onCorrect} />)
  const ask = screen.getByRole('button', { name: 'Get AI Feedback' })
  expect(ask).toBeDisabled()
  expect(ask).toHaveAttribute('title', 'Run your query first, then request AI feedback')

  await userEvent.click(screen.getByRole('button', { name: 'fake run' }))
  expect(onAttempt).toHaveBeenCalledTimes(1)
  await act(async () => screen.getByRole('button', { name: 'Get AI Feedback' }).click())
  expect(await screen.findByRole('alert')).toHaveTextContent('Grading failed (502): "bad gateway"')

  await userEvent.click(screen.getByRole('button', { name: 'Retry' }))
  expect(await screen.findByText('Correct')).toBeInTheDocument()
  expect(screen.getByText('100/100')).toBeInTheDocument()
  expect(bodies.map((b) => b.answer)).toEqual(['SELECT 1', 'SELECT 1'])
  expect(onCorrect).toHaveBeenCalledTimes(1)
  await userEvent.click(screen.getByRole('button', { name: 'Show details' }))
  expect(screen.getByText('✗ What to improve')).toBeInTheDocument()
  await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }))
  expect(screen.getByRole('button', { name: 'Get AI Feedback' })).toBeEnabled()
})
