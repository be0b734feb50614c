// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { deferred, type Deferred } from '@/test/deferred'
import { useOATemplates, useTemplateActions } from './useOATemplates'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

type Row = { id: string; payload: string; createdAt: number }
const row = (id: string, doc: Record<string, unknown>): Row => ({
  id,
  payload: JSON.stringify({ id, ...doc }),
  createdAt: 1,
})

let answers: Deferred<Row[]>[]

beforeEach(() => {
  bridge.reset()
  answers = []
  bridge.on('db_list_oa_templates', () => {
    const answer = deferred<Row[]>()
    answers.push(answer)
    return answer.promise
  })
  bridge.on('db_save_oa_template', () => null)
})

describe('useOATemplates', () => {
  it('lists the live templates newest first, and a list that answers after a newer change is dropped', async () => {
    const { result } = renderHook(() => ({ list: useOATemplates(), actions: useTemplateActions() }))
    expect(result.current.list.loading).toBe(true)
    await waitFor(() => expect(answers).toHaveLength(1))
    await act(async () => {
      await result.current.actions.createTemplate({ title: 'New' } as never)
    })
    await waitFor(() => expect(answers).toHaveLength(2))
    expect(result.current.list.loading).toBe(true)
    await act(async () => {
      answers[1].resolve([
        row('old', { title: 'Old', createdAt: 1 }),
        row('new', { title: 'New', createdAt: 2 }),
        row('gone', { title: 'Gone', createdAt: 3, deleted: true }),
      ])
      answers[0].resolve([row('stale', { title: 'Stale', createdAt: 9 })])
    })
    expect(result.current.list.templates.map((t) => t.id)).toEqual(['new', 'old'])
    expect(result.current.list.loading).toBe(false)
  })
})
