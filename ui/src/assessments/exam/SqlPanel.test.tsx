import { act, fireEvent, screen, waitFor } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { SqlPanel } from './SqlPanel'
import { attemptSpies, mountPanel, question } from './panelTestKit'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const ANSWER = 'SELECT name FROM users ORDER BY name'
const withReference = question({
  section: 'sql-practice',
  slug: 'names',
  setup: 'CREATE TABLE users(name TEXT);',
  solution: '```sql\nSELECT name FROM users ORDER BY name\n```',
})
const withoutReference = { ...withReference, solution: 'Any query listing the names.' }

const rows = (...names: string[]) => ({
  columns: ['name'],
  rows: names.map((n) => [n]),
  row_count: names.length,
  truncated: false,
})

let answerRows = rows('bo')

beforeEach(() => {
  answerRows = rows('bo')
  bridge.reset()
  localStorage.clear()
  bridge.on('db_get_meta', () => null)
  bridge.on('sql_session_open', () => null)
  bridge.on('sql_session_close', () => null)
  bridge.on('sql_session_exec', ({ id }) =>
    String(id).includes(':ans:') ? answerRows : String(id).includes(':ref:') ? rows('ada') : rows(),
  )
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

async function submitted(q: typeof withReference, drafts = { 'names:sql': ANSWER }) {
  const spies = attemptSpies(drafts)
  const view = mountPanel(SqlPanel, q, spies)
  await screen.findByText('Click Run to execute your query against the seeded practice database.')
  fireEvent.click(screen.getByRole('button', { name: 'Submit answer' }))
  expect(spies.saveCode).toHaveBeenCalledWith('names', 'sql', ANSWER)
  // the page learns of the answer before its grading is done
  expect(spies.onSubmitted).toHaveBeenCalledWith('names')
  const grading = spies.trackGrading.mock.calls[0][0] as Promise<unknown>
  await act(async () => void (await grading))
  return { spies, view }
}

describe('submitting a query', () => {
  it.each([
    ['the reference rows', rows('ada'), 'Accepted', 100, 'Output matches the reference result set.'],
    ['other rows', rows('bo'), 'Wrong Answer', 0, 'Result mismatch: row values differ from the reference result set.'],
  ])('grades against the reference query on this machine: %s', async (_, answer, verdict, aiScore, aiFeedback) => {
    answerRows = answer
    const fetch = vi.fn()
    vi.stubGlobal('fetch', fetch)
    const { spies, view } = await submitted(withReference)
    expect(spies.recordResult).toHaveBeenCalledWith('names', {
      verdict,
      timeMs: expect.any(Number),
      aiScore,
      aiMethod: 'ai-sql',
      aiFeedback,
    })
    expect(fetch).not.toHaveBeenCalled()
    expect(screen.getByRole('status')).toHaveTextContent(
      "Submitted. You'll see your score and feedback once you finish the OA — move on to the next question whenever you're ready.",
    )
    const run = screen.getByRole('button', { name: 'Run' })
    expect(run).toBeDisabled()
    expect(run).toHaveAttribute('title', 'Answer already submitted for this question')
    expect(view.handle().submit()).toBeNull()
  })

  it.each([
    ['correct', 92, 'Accepted', 92],
    ['partially_correct', 'n/a', 'Wrong Answer', 0],
  ])('asks the grading service without a reference: %s', async (verdict, score, recorded, aiScore) => {
    const body = { verdict, score, feedback: 'Looks fine.', matched_criteria: ['joins'], missed_criteria: ['order'] }
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify(body))),
    )
    const { spies } = await submitted(withoutReference)
    expect(spies.recordResult).toHaveBeenCalledWith('names', {
      verdict: recorded,
      timeMs: expect.any(Number),
      aiScore,
      aiFeedback: 'Looks fine.',
      aiMatched: ['joins'],
      aiMissed: ['order'],
    })
  })

  it('records nothing when no grading is available', async () => {
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('down', { status: 503 })),
    )
    const { spies } = await submitted(withoutReference)
    expect(warned).toHaveBeenCalledWith(
      '[SqlExamRunner] grading unavailable — recorded ungraded:',
      new Error('Grading failed (503): down'),
    )
    expect(spies.recordResult).not.toHaveBeenCalled()
    expect(screen.getByRole('status')).toHaveTextContent(/^Submitted\./)
  })

  it.each([
    ['comments only', '-- pick the names\n/* later */'],
    ['nothing', ''],
  ])('has no content with %s, and the page cannot submit it', async (_, text) => {
    const spies = attemptSpies({ 'names:sql': text })
    const view = mountPanel(SqlPanel, withReference, spies)
    await waitFor(() => expect(bridge.calls('sql_session_open')).toHaveLength(1))
    expect(view.handle().hasContent()).toBe(false)
    expect(view.handle().submit()).toBeNull()
    expect(screen.getByRole('button', { name: 'Submit answer' })).toBeDisabled()
    expect(spies.onSubmitted).not.toHaveBeenCalled()
  })
})
