import { beforeEach, describe, expect, it, vi } from 'vitest'

import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const { loadPoolSection, persistAttempt, scoreStoredAttempt } = await import('./oa')

describe('assessment pool', () => {
  beforeEach(() => bridge.reset())

  it('loads a section as list items', async () => {
    bridge.on('db_list_section', () => [
      {
        slug: 'two-sum',
        frontmatter: '---\ntitle: Two Sum\ndifficulty: Easy\ntopic: Array\ncompanies: [Amazon]\n---\n',
      },
      { slug: 'bare', frontmatter: '' },
    ])
    const items = await loadPoolSection('dsa')
    expect(bridge.calls('db_list_section')).toEqual([{ section: 'dsa' }])
    expect(items.map((q) => [q.section, q.slug, q.title, q.difficulty, q.topic, q.companies])).toEqual([
      ['dsa', 'two-sum', 'Two Sum', 'Easy', 'Array', ['Amazon']],
      ['dsa', 'bare', 'bare', 'Medium', 'General', []],
    ])
  })

  it('saves an attempt under its own id', async () => {
    bridge.on('db_save_oa_attempt', () => null)
    await persistAttempt({ id: 'a1', title: 'Mock' } as { id: string })
    expect(bridge.calls('db_save_oa_attempt')).toEqual([{ id: 'a1', payload: '{"id":"a1","title":"Mock"}' }])
  })

  it.each([
    ['nothing', null, [0, 0]],
    ['a damaged document', { questions: 'x', perProblem: [1], marking: 'y' }, [0, 0]],
    [
      'its questions, state, start and marking',
      {
        questions: [{ slug: 'q', section: 'dsa', difficulty: 'Hard' }, { title: 'no slug' }],
        perProblem: { q: { bestPassed: 1, bestTotal: 2 } },
        marking: { codingMarks: { Hard: 40 } },
        startedAtMs: 5,
      },
      [20, 40],
    ],
  ])('scores a stored attempt from %s', (_, attempt, [score, maxScore]) => {
    const result = scoreStoredAttempt(attempt)
    expect([result.score, result.maxScore, result.accuracyPct]).toEqual([score, maxScore, null])
  })
})
