import { describe, expect, it } from 'vitest'
import { atFirstPage, SESSION_HINT_KEY, signedOutByHint } from './identity'

const storage = (items: Record<string, string>) => ({
  getItem: (key: string) => items[key] ?? null,
  length: Object.keys(items).length,
})

describe('signedOutByHint', () => {
  it.each([
    ['the last start saw nobody signed in', { [SESSION_HINT_KEY]: 'signed-out', 'quarn:theme': 'dark' }, true],
    ['the last start saw a user', { [SESSION_HINT_KEY]: 'signed-in' }, false],
    ['a new profile, with nothing stored', {}, true],
    ['a profile used before the record was kept', { 'quarn:theme': 'dark' }, false],
    ['a record of something else', { [SESSION_HINT_KEY]: 'maybe' }, false],
  ])('%s: %s', (_case, items, signedOut) => {
    expect(signedOutByHint(storage(items))).toBe(signedOut)
  })

  it('knows nothing of a storage that cannot be read', () => {
    expect(signedOutByHint(null)).toBe(false)
    const denied = {
      getItem: () => {
        throw new Error('SecurityError')
      },
      length: 0,
    }
    expect(signedOutByHint(denied)).toBe(false)
  })
})

describe('atFirstPage', () => {
  it.each([
    ['', true],
    ['#', true],
    ['#/', true],
    ['#/notes', false],
    ['#/login', false],
  ])('%j: %s', (hash, first) => expect(atFirstPage(hash)).toBe(first))
})
