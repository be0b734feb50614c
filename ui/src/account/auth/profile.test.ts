import { describe, expect, it } from 'vitest'
import { avatarSize } from './avatar'
import { cloudHandlePatch, withProfileLock } from './profile'

describe('avatarSize', () => {
  it.each([
    [2000, 1000, 512, 256],
    [100, 50, 100, 50],
    [1, 3000, 1, 512],
    [512, 512, 512, 512],
    [1023, 10, 512, 5],
  ])('%i x %i → %i x %i', (w, h, tw, th) => {
    expect(avatarSize(w, h)).toEqual({ width: tw, height: th })
  })
})

describe('cloudHandlePatch', () => {
  it.each([
    [{}, { codeforcesHandle: ' cf ', leetcodeHandle: 'lc' }, { codeforcesHandle: 'cf', leetcodeHandle: 'lc' }],
    [
      { codeforcesHandle: 'mine', leetcodeHandle: '  ' },
      { codeforcesHandle: 'cf', leetcodeHandle: 'lc' },
      { leetcodeHandle: 'lc' },
    ],
    [{}, { codeforcesHandle: '   ' }, {}],
    [{}, { leetcodeHandle: 42 }, {}],
  ])('stored %j, cloud %j → %j', (stored, doc, patch) => {
    expect(cloudHandlePatch(stored, doc)).toEqual(patch)
  })
})

describe('withProfileLock', () => {
  it('runs the operations of one user one at a time, in call order, past failures', async () => {
    const log: string[] = []
    const step =
      (name: string, fail = false) =>
      async () => {
        log.push(`${name} start`)
        await new Promise((r) => setTimeout(r, 1))
        log.push(`${name} end`)
        if (fail) throw new Error(name)
      }
    const a = withProfileLock('u', step('a', true))
    const b = withProfileLock('u', step('b'))
    const other = withProfileLock('v', step('v'))
    await expect(a).rejects.toThrow('a')
    await b
    await other
    const own = log.filter((l) => !l.startsWith('v'))
    expect(own).toEqual(['a start', 'a end', 'b start', 'b end'])
    // another user's operation does not wait behind this one
    expect(log.indexOf('v start')).toBeLessThan(log.indexOf('a end'))
  })
})
