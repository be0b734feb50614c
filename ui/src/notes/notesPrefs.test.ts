// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import {
  PREFS_KEY,
  closeTab,
  forgetPath,
  getPrefs,
  hydratePrefs,
  markOpened,
  renamePath,
  resetPrefsForTests,
  setPrefs,
  subscribePrefs,
} from './notesPrefs'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

let metaValue: string | null

beforeEach(() => {
  localStorage.clear()
  resetPrefsForTests()
  bridge.reset()
  metaValue = null
  bridge.on('db_get_meta', () => metaValue)
  bridge.on('db_set_meta', ({ value }) => ((metaValue = value as string), null))
})

describe('hydration', () => {
  it.each([
    ['an empty local storage takes the meta copy', null, { sort: 'created' }, { sort: 'created' }],
    [
      'a local copy gains only the keys it lacks',
      { sort: 'modified' },
      { sort: 'created', positions: { 'a.md': { scroll: 5 } } },
      { sort: 'modified', positions: { 'a.md': { scroll: 5 } } },
    ],
    ['an unreadable meta copy changes nothing', { sort: 'modified' }, '[1]', { sort: 'modified' }],
  ])('%s', async (_, local, metaCopy, expected) => {
    if (local) localStorage.setItem(PREFS_KEY, JSON.stringify(local))
    metaValue = typeof metaCopy === 'string' ? metaCopy : JSON.stringify(metaCopy)
    const prefs = await hydratePrefs()
    expect(prefs).toMatchObject(expected)
    expect(JSON.parse(localStorage.getItem(PREFS_KEY) ?? '{}')).toMatchObject(local ? expected : expected)
  })

  it.each([
    ['restoring from the meta copy writes nothing back to it', null, 0],
    ['filling keys an older local copy lacks saves the record once', { sort: 'modified' }, 1],
  ])('%s', async (_, local, metaWrites) => {
    vi.useFakeTimers()
    try {
      if (local) localStorage.setItem(PREFS_KEY, JSON.stringify(local))
      metaValue = JSON.stringify({ sort: 'created', positions: { 'a.md': { scroll: 5 } } })
      const heard = vi.fn()
      subscribePrefs(heard)
      await hydratePrefs()
      await vi.advanceTimersByTimeAsync(1000)
      expect(bridge.calls('db_set_meta')).toHaveLength(metaWrites)
      expect(heard).toHaveBeenCalledTimes(1)
      expect(heard).toHaveBeenCalledWith(getPrefs())
    } finally {
      vi.useRealTimers()
    }
  })

  it('writes the meta copy 400 ms after the last change', async () => {
    vi.useFakeTimers()
    try {
      setPrefs({ sort: 'created' })
      setPrefs({ viewMode: 'split' })
      await vi.advanceTimersByTimeAsync(399)
      expect(bridge.calls('db_set_meta')).toHaveLength(0)
      await vi.advanceTimersByTimeAsync(1)
      expect(bridge.calls('db_set_meta')).toHaveLength(1)
      expect(JSON.parse(metaValue!)).toMatchObject({ sort: 'created', viewMode: 'split' })
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('operations', () => {
  it('a listener that fails is logged and the others still hear of the change', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    subscribePrefs(() => {
      throw new Error('boom')
    })
    const heard = vi.fn()
    subscribePrefs(heard)
    setPrefs({ viewMode: 'editor' })
    expect(heard).toHaveBeenCalledWith(expect.objectContaining({ viewMode: 'editor' }))
    expect(warn).toHaveBeenCalledWith('[notesPrefs] listener failed:', expect.any(Error))
    warn.mockRestore()
  })

  it('keeps 25 recent paths, newest first, and appends tabs once', () => {
    for (let i = 0; i < 26; i++) markOpened(`n${i}.md`)
    markOpened('n3.md')
    const p = getPrefs()
    expect(p.recent).toHaveLength(25)
    expect(p.recent.slice(0, 2)).toEqual(['n3.md', 'n25.md'])
    expect(p.tabs).toHaveLength(26)
    expect(p.active).toBe('n3.md')
  })

  it('renames a folder and everything below it, but not a sibling with the same start', () => {
    setPrefs({
      favorites: ['a/x.md', 'ab/y.md'],
      tabs: ['a/x.md'],
      active: 'a/x.md',
      expanded: ['a', 'a/sub'],
      positions: { 'a/x.md': { scroll: 9 } },
    })
    renamePath('a', 'b', true)
    const p = getPrefs()
    expect(p.favorites).toEqual(['b/x.md', 'ab/y.md'])
    expect(p.active).toBe('b/x.md')
    expect(p.expanded).toEqual(['b', 'b/sub'])
    expect(p.positions).toEqual({ 'b/x.md': { scroll: 9 } })
  })

  it.each([
    [
      'closing the active tab activates the last one left',
      ['a.md', 'b.md', 'c.md'],
      'b.md',
      () => closeTab('b.md'),
      'c.md',
    ],
    ['closing the last tab leaves nothing active', ['a.md'], 'a.md', () => closeTab('a.md'), null],
    [
      'forgetting the active folder activates the last tab left',
      ['a.md', 'b.md', 'd/x.md'],
      'd/x.md',
      () => forgetPath('d', true),
      'b.md',
    ],
    ['forgetting another note keeps the active one', ['a.md', 'b.md'], 'a.md', () => forgetPath('b.md', false), 'a.md'],
  ])('%s', (_, tabs, active, act, expected) => {
    setPrefs({ tabs, active })
    act()
    expect(getPrefs().active).toBe(expected)
  })
})
