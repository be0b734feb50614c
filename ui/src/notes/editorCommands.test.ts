import { EditorSelection, EditorState, type TransactionSpec } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { imageMarkdown, insertLink, toggleComment, toggleLinePrefix, wrapSelection } from './editorCommands'

function state(doc: string, from: number, to = from) {
  return EditorState.create({ doc, selection: EditorSelection.single(from, to) })
}

function apply(s: EditorState, spec: TransactionSpec) {
  const next = s.update(spec).state
  const r = next.selection.main
  return { doc: next.doc.toString(), sel: next.sliceDoc(r.from, r.to), head: r.head }
}

describe('wrap', () => {
  it.each([
    ['cursor inside a word', 'say hello now', 6, 6, 'say **hello** now', 'hello'],
    ['selection holding the markers', 'say **hello** now', 4, 13, 'say hello now', 'hello'],
    ['markers around the selection', 'say **hello** now', 6, 11, 'say hello now', 'hello'],
    ["a word with ' and -", "it's well-known", 7, 7, "it's **well-known**", 'well-known'],
  ])('%s', (_, doc, from, to, expected, selected) => {
    const s = state(doc, from, to)
    expect(apply(s, wrapSelection(s, '**'))).toMatchObject({ doc: expected, sel: selected })
  })

  it('wraps with different open and close markers', () => {
    const s = state('a b', 0, 1)
    expect(apply(s, wrapSelection(s, '<u>', '</u>')).doc).toBe('<u>a</u> b')
  })
})

describe('line prefixes', () => {
  it.each([
    ['numbers the unnumbered lines by position', 'a\n2. b\nc', '1. a\n2. b\n3. c', true],
    ['removes numbers when every line has one', '1. a\n2. b\n3. c', 'a\nb\nc', true],
    ['adds a bullet after the indentation', '  a\nb', '  - a\n- b', false],
    ['removes bullets when every line has one', '- a\n  - b', 'a\n  b', false],
  ])('%s', (_, doc, expected, numbered) => {
    const s = state(doc, 0, doc.length)
    expect(apply(s, toggleLinePrefix(s, '- ', numbered)).doc).toBe(expected)
  })
})

describe('link and comment', () => {
  it.each([
    ['x text y', 2, 6, 'x [text]() y', 9],
    ['xy', 1, 1, 'x[]()y', 2],
  ])('link on %j', (doc, from, to, expected, head) => {
    const s = state(doc, from, to)
    expect(apply(s, insertLink(s))).toMatchObject({ doc: expected, head })
  })

  it.each([
    ['a word', '<!-- a word -->'],
    ['<!-- word -->', 'word'],
    ['<!--word-->', 'word'],
  ])('comment toggle on %j', (doc, expected) => {
    const s = state(doc, doc.length)
    expect(apply(s, toggleComment(s)).doc).toBe(expected)
  })
})

describe('pasted images', () => {
  it.each([
    ['pasted-1700000000000.png', 'usernote://assets/p.png', '![pasted-1700000000000](usernote://assets/p.png)'],
    ['.png', 'usernote://assets/x.png', '![image](usernote://assets/x.png)'],
    [`${'n'.repeat(70)}.jpg`, 'r', `![${'n'.repeat(60)}](r)`],
  ])('%s', (name, ref, line) => expect(imageMarkdown(name, ref)).toBe(line))
})
