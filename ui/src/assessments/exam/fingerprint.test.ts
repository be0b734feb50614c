import { describe, expect, it } from 'vitest'
import { FingerprintSet, fingerprint } from './fingerprint'

describe('fingerprint', () => {
  it.each([
    ['', '5381:0'],
    ['hello', '261238937:5'],
    // past 2^31 the hash wraps to a negative value
    ['abcdef', '-246887558:6'],
    ['SELECT 1', '-1966309226:8'],
    ['\n  SELECT 1 \t', '-1966309226:8'],
  ])('%j is %s', (text, print) => expect(fingerprint(text)).toBe(print))
})

describe('FingerprintSet', () => {
  it('keeps the newest 300 and evicts the oldest first', () => {
    const set = new FingerprintSet()
    for (let i = 0; i <= 300; i++) set.add(`copied text ${i}`)
    expect(set.size).toBe(300)
    expect(set.has('copied text 0')).toBe(false)
    expect(set.has('copied text 1')).toBe(true)
    expect(set.has(' copied text 300 ')).toBe(true)
  })
})
