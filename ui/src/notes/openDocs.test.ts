import { describe, expect, it } from 'vitest'
import {
  NO_DOCS,
  SNAPSHOT_INTERVAL_MS,
  cancelled,
  closed,
  dirtyPaths,
  edited,
  moved,
  opened,
  quietEnded,
  removed,
  shownStatus,
  snapshotDue,
  under,
  unsavedTexts,
  writeAsked,
  writeBegun,
  writeFailed,
  writesToBegin,
  written,
  type OpenDocs,
  type SnapshotRule,
} from './openDocs'

const RESULT = { modified: 9, size: 3 }
const meta = (path: string) => ({ path, name: path, dir: false, size: 1, modified: 1, created: 1 })

type Step = (s: OpenDocs) => OpenDocs
const run = (...steps: Step[]) => steps.reduce((s, step) => step(s), NO_DOCS)
const open =
  (path: string, text = 'v0'): Step =>
  (s) =>
    opened(s, path, text, meta(path))
const edit =
  (path: string, text: string): Step =>
  (s) =>
    edited(s, path, text)
const begin =
  (path: string): Step =>
  (s) =>
    writeBegun(s, path)
const land =
  (path: string): Step =>
  (s) =>
    written(s, path, s.writing[path], RESULT)
const due =
  (path: string): Step =>
  (s) =>
    quietEnded(s, path, s.asks[path])

describe('open documents', () => {
  it.each<[string, Step[], (s: OpenDocs) => unknown, unknown]>([
    [
      'an edit asks for a write after the quiet spell',
      [open('a'), edit('a', 'v1')],
      (s) => s.asks.a,
      { at: 'quiet', snapshot: 'due' },
    ],
    [
      'an edit keeps a save asked for at once',
      [open('a'), (s) => writeAsked(s, 'a', 'always'), edit('a', 'v1')],
      (s) => s.asks.a,
      { at: 'now', snapshot: 'always' },
    ],
    ['an edit of a closed document is dropped', [open('a'), (s) => closed(s, 'a'), edit('a', 'v1')], (s) => s.asks, {}],
    [
      'a quiet spell outlived by a newer edit changes nothing',
      [open('a'), edit('a', 'v1'), (s) => quietEnded(s, 'a', { at: 'quiet', snapshot: 'due' })],
      (s) => s.asks.a.at,
      'quiet',
    ],
    [
      'a due write begins with the text as it is then',
      [open('a'), edit('a', 'v1'), due('a'), edit('a', 'v2'), begin('a')],
      (s) => [s.writing.a, s.status],
      ['v2', 'saving'],
    ],
    [
      'no second write of a document begins while one is under way',
      [open('a'), edit('a', 'v1'), due('a'), begin('a'), edit('a', 'v2'), due('a')],
      writesToBegin,
      [],
    ],
    [
      'the waiting write begins once the first one landed',
      [open('a'), edit('a', 'v1'), due('a'), begin('a'), edit('a', 'v2'), due('a'), land('a')],
      writesToBegin,
      ['a'],
    ],
    [
      'an edit made during the write stays unsaved',
      [open('a'), edit('a', 'v1'), due('a'), begin('a'), edit('a', 'v2'), land('a')],
      (s) => [...dirtyPaths(s.docs)],
      ['a'],
    ],
    [
      'a landed write refreshes the meta',
      [open('a'), edit('a', 'v1'), due('a'), begin('a'), land('a')],
      (s) => s.docs.a.meta?.modified,
      9,
    ],
    [
      'a failed write leaves the text unsaved',
      [open('a'), edit('a', 'v1'), due('a'), begin('a'), (s) => writeFailed(s, 'a')],
      (s) => [shownStatus(s), unsavedTexts(s)],
      ['unsaved', [['a', 'v1']]],
    ],
    [
      '"Saved" waits for every open document',
      [open('a'), open('b'), edit('a', 'v1'), edit('b', 'v1'), due('b'), begin('b'), land('b')],
      (s) => [s.status, shownStatus(s)],
      ['saved', 'unsaved'],
    ],
    ['reopening keeps the edited text', [open('a'), edit('a', 'v1'), open('a', 'disk')], (s) => s.docs.a.text, 'v1'],
    [
      'a stronger snapshot rule wins over a waiting one',
      [
        open('a'),
        (s) => writeAsked(s, 'a', 'never'),
        (s) => writeAsked(s, 'a', 'always'),
        (s) => writeAsked(s, 'a', 'due'),
      ],
      (s) => s.asks.a.snapshot,
      'always',
    ],
    [
      'a cancel drops only the paths it names',
      [open('a'), open('b'), edit('a', 'v1'), edit('b', 'v1'), (s) => cancelled(s, (p) => p === 'a')],
      (s) => Object.keys(s.asks),
      ['b'],
    ],
    [
      'moving a folder moves what is under it, not a sibling sharing its prefix',
      [
        open('f/a'),
        open('fa'),
        edit('f/a', 'v1'),
        (s) => ({ ...s, snapshots: { 'f/a': 5 } }),
        (s) => moved(s, 'f', 'g', true),
      ],
      (s) => [Object.keys(s.docs).sort(), Object.keys(s.asks), s.snapshots],
      [['fa', 'g/a'], ['g/a'], { 'g/a': 5 }],
    ],
    [
      'a deleted folder takes its documents and their asks',
      [open('f/a'), open('b'), edit('f/a', 'v1'), (s) => removed(s, under('f', true))],
      (s) => [Object.keys(s.docs), s.asks],
      [['b'], {}],
    ],
  ])('%s', (_, steps, read, want) => {
    expect(read(run(...steps))).toEqual(want)
  })

  it('a transition that changes nothing answers the same state', () => {
    const s = run(open('a'))
    expect(edited(s, 'a', 'v0')).toBe(s)
    expect(cancelled(s)).toBe(s)
    expect(writeBegun(s, 'missing')).toBe(s)
  })

  it.each<[string, number | undefined, number, SnapshotRule, boolean]>([
    ['a.md', undefined, 0, 'due', true],
    ['a.md', 0, SNAPSHOT_INTERVAL_MS, 'due', false],
    ['a.md', 0, SNAPSHOT_INTERVAL_MS + 1, 'due', true],
    ['a.md', 0, 1, 'always', true],
    ['a.md', undefined, 0, 'never', false],
    ['b.canvas', undefined, 0, 'always', false],
  ])('%s last snapshotted at %s, written at %i by rule %s: snapshot %s', (path, last, now, rule, want) => {
    const s = { ...NO_DOCS, snapshots: last === undefined ? {} : { [path]: last } }
    expect(snapshotDue(s, path, now, rule)).toBe(want)
  })
})
