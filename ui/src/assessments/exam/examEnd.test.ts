import { describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { bridge } from '@/test/bridge'
import { toQuestion } from '@/content'
import { toQuestionEntry } from '@/assessments/oaEngine'
import type { PerProblemState, ResultInput } from '@/assessments/useOAAttempt'
import { collectUnsubmitted } from './examEnd'

const MCQ = '<!-- MCQ -->\n```json\n{"options": ["two", "three"], "answer": 1}\n```\n'
const NUMERIC = '<!-- ANSWER -->\n```json\n{"value": 42, "tolerance": 0}\n```\n'

const bodies: Record<string, string> = {
  pick: `---\ntitle: Pick\n---\nWhich?\n${MCQ}`,
  count: `---\ntitle: Count\n---\nHow many?\n${NUMERIC}`,
  essay: '---\ntitle: Essay\n---\nExplain.\n',
  broken: '---\ntitle: Broken\n---\nCode.\n',
  cf1: '---\ntitle: CF\n---\nSolve.\n',
}

function collect(state: Record<string, PerProblemState>, codes: Record<string, Record<string, string>>) {
  const results: [string, ResultInput][] = []
  const answered: string[] = []
  const questions = [
    toQuestionEntry({ slug: 'broken', section: 'dsa' }),
    toQuestionEntry({ slug: 'pick', section: 'cs' }),
    toQuestionEntry({ slug: 'count', section: 'aptitude' }),
    toQuestionEntry({ slug: 'essay', section: 'cs' }),
    toQuestionEntry({ slug: 'cf1', section: 'cp' }),
  ]
  return collectUnsubmitted({
    questions,
    stateOf: (slug) => state[slug],
    fullQuestion: async (entry) => toQuestion(entry.section, { slug: entry.slug, body: bodies[entry.slug] }),
    getCode: (slug, lang) => codes[slug]?.[lang] ?? null,
    recordResult: (slug, result) => results.push([slug, result]),
    markAnswered: (slug) => answered.push(slug),
  }).then(() => ({ results, answered }))
}

describe('the final collection', () => {
  it('grades stored choices and numbers, skips self-assessed and site questions, and goes on after a failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.reset()
    const { results, answered } = await collect(
      { broken: { language: 'python' } },
      {
        broken: { python: 'print(1)' }, // no cases: the run fails and the rest still follow
        pick: { mcq: '1' },
        count: { numeric: '41' },
        essay: { answer: 'Because.' },
        cf1: { cpp17: 'int main(){}' },
      },
    )
    expect(results).toEqual([
      ['pick', { verdict: 'Accepted', aiScore: 100, aiMethod: 'mcq' }],
      ['count', { verdict: 'Wrong Answer', aiScore: 0, aiMethod: 'numeric' }],
    ])
    expect(answered).toEqual(['pick', 'count'])
    expect(console.error).toHaveBeenCalledWith('[OAExam] final collection failed for', 'broken', expect.anything())
  })

  it('leaves answered questions as they were recorded', async () => {
    const { results } = await collect(
      { pick: { answered: true }, count: { answered: true } },
      {
        pick: { mcq: '0' },
        count: { numeric: '42' },
      },
    )
    expect(results).toEqual([])
  })
})

describe('the final collection of a numeric answer', () => {
  // binary floating point puts 2.6 − 2.5 just over 0.1
  it.each([
    ['2.6', 'Accepted'],
    ['2.4', 'Accepted'],
    ['2.61', 'Wrong Answer'],
  ])('grades %j against 2.5 ± 0.1 as %j', async (answer, verdict) => {
    const results: [string, ResultInput][] = []
    await collectUnsubmitted({
      questions: [toQuestionEntry({ slug: 'edge', section: 'aptitude' })],
      stateOf: () => undefined,
      fullQuestion: async (entry) =>
        toQuestion(entry.section, {
          slug: entry.slug,
          body: 'How long?\n<!-- ANSWER -->\n```json\n{"value": 2.5, "tolerance": 0.1}\n```\n',
        }),
      getCode: (_slug, lang) => (lang === 'numeric' ? answer : null),
      recordResult: (slug, result) => results.push([slug, result]),
      markAnswered: () => undefined,
    })
    expect(results).toEqual([['edge', { verdict, aiScore: verdict === 'Accepted' ? 100 : 0, aiMethod: 'numeric' }]])
  })
})
