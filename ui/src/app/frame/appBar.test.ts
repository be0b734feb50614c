import { describe, expect, it } from 'vitest'
import { showsAppBar } from './appBar'

describe('application bar rule', () => {
  it.each([
    ['/search', false],
    ['/toolchains', false],
    ['/login', true],
    ['/no-such-page', true],
    ['/', false],
    ['/settings', false],
    ['/cp', false],
    ['/cp/abc/def', false],
    ['/cp-sheet/1520A', false],
    ['/cp-solutions', false],
    ['/calendar', false],
    ['/ide', false],
    ['/submissions', false],
    ['/revision', false],
    ['/section/dsa', false],
    ['/subjects/scikit-learn', false],
    ['/oa/new', false],
    ['/notes', false],
    // textual prefixes: anything starting with one is suppressed
    ['/notesfoo', false],
  ])('signed in on %s: %s', (path, shown) => {
    expect(showsAppBar(path, true)).toBe(shown)
  })

  it.each(['/search', '/toolchains', '/login'])('never shown while signed out (%s)', (path) => {
    expect(showsAppBar(path, false)).toBe(false)
  })
})
