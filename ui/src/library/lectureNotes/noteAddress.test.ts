import { describe, expect, it } from 'vitest'
import { SITE_BASE } from '@/content'
import {
  legacyNotesUrlFor,
  NOTES_URI_BASE,
  noteImageSource,
  notesPathOf,
  notesUrlFor,
  resolveNotePath,
} from './noteAddress'

describe('note addresses', () => {
  it.each(['dbms/3.md', 'c++/a b.md', 'x/R&D.md', 'x/#1.md', 'x/100%.md', 'x/a+b.md', 'x/q?.md'])(
    '%s is fetched as itself and nothing else',
    (path) => {
      const url = notesUrlFor(path)
      const parsed = new URL(url)
      expect(parsed.pathname).toBe('/get-notes')
      expect([...parsed.searchParams.keys()]).toEqual(['path'])
      expect(parsed.searchParams.get('path')).toBe(path)
      expect(parsed.hash).toBe('')
    },
  )

  it('a note cannot add parameters through its image paths', () => {
    const { src } = noteImageSource('img/x.png&token=1', { folder: 'dbms', local: false })
    expect([...new URL(src).searchParams.entries()]).toEqual([['path', 'dbms/img/x.png&token=1']])
  })

  it('the legacy address keeps the unencoded form older copies recorded', () => {
    expect(legacyNotesUrlFor('c++/a b.md')).toBe(`${SITE_BASE}/get-notes?path=c++/a b.md`)
    expect(notesUrlFor('dbms/3.md')).toBe(`${SITE_BASE}/get-notes?path=dbms%2F3.md`)
  })

  it.each([
    ['dbms', 'img/a.png', 'dbms/img/a.png'],
    ['dbms', './img//a.png', 'dbms/img/a.png'],
    ['dbms', '../img/a.png', 'img/a.png'],
    ['dbms/deep', '../../../a.png', 'a.png'],
    ['', 'a%20b.png', 'a b.png'],
    ['dbms', '%2e%2e/a.png', 'a.png'],
  ])('in %s, %s resolves to %s', (folder, src, want) => {
    expect(resolveNotePath(folder, src)).toBe(want)
  })

  it.each([
    ['', ''],
    ['https://example.test/a.png', 'https://example.test/a.png'],
    ['DATA:image/png;base64,AA', 'DATA:image/png;base64,AA'],
    ['/abs.png', '/abs.png'],
  ])('%s is kept as it is', (src, want) => {
    expect(noteImageSource(src, { folder: 'dbms', local: true })).toEqual({ src: want, fallback: null })
  })

  it('a local image climbing one folder loads from the notes root, with the site as its one fallback', () => {
    expect(noteImageSource('../img/a b#1.png', { folder: 'dbms', local: true })).toEqual({
      src: `${NOTES_URI_BASE}img/a%20b%231.png`,
      fallback: notesUrlFor('img/a b#1.png'),
    })
    expect(noteImageSource('img/a.png', { folder: 'dbms', local: false })).toEqual({
      src: notesUrlFor('dbms/img/a.png'),
      fallback: null,
    })
  })

  it('reads the decoded path back from an address', () => {
    expect(notesPathOf(notesUrlFor('c++/a b.md'))).toBe('c++/a b.md')
    expect(notesPathOf('not an address')).toBeNull()
  })
})
