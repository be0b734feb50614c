import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { readProfileHandles } from './profileHandles'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

beforeEach(() => bridge.reset())

describe('readProfileHandles', () => {
  it.each([
    ['no record', () => null, { codeforcesHandle: '', leetcodeHandle: '' }],
    ['an unreadable record', () => '{broken', { codeforcesHandle: '', leetcodeHandle: '' }],
    ['a record that is not an object', () => 'null', { codeforcesHandle: '', leetcodeHandle: '' }],
    ['a store failure', () => Promise.reject('disk I/O error'), { codeforcesHandle: '', leetcodeHandle: '' }],
    [
      'handles with blanks, and one of another type',
      () => JSON.stringify({ codeforcesHandle: '  tourist ', leetcodeHandle: 7 }),
      { codeforcesHandle: 'tourist', leetcodeHandle: '' },
    ],
  ])('%s', async (_name, answer, expected) => {
    bridge.on('db_get_meta', ({ key }) => {
      expect(key).toBe('profile:u9')
      return answer()
    })
    await expect(readProfileHandles('u9')).resolves.toEqual(expected)
  })
})
