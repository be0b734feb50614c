// Formatting commands of the note editor, as functions of an editor state so that they can be
// checked without a view.

import { EditorSelection, type EditorState, type TransactionSpec } from '@codemirror/state'

const WORD = /[\p{L}\p{N}_'-]/u

function wordAround(state: EditorState, pos: number): { from: number; to: number } {
  const line = state.doc.lineAt(pos)
  let from = pos
  let to = pos
  while (from > line.from && WORD.test(line.text[from - line.from - 1])) from--
  while (to < line.to && WORD.test(line.text[to - line.from])) to++
  return { from, to }
}

export function wrapSelection(state: EditorState, open: string, close = open): TransactionSpec {
  return state.changeByRange((range) => {
    const { from, to } = range.empty ? wordAround(state, range.from) : range
    const text = state.sliceDoc(from, to)
    if (text.length >= open.length + close.length && text.startsWith(open) && text.endsWith(close)) {
      const inner = text.slice(open.length, text.length - close.length)
      return { changes: { from, to, insert: inner }, range: EditorSelection.range(from, from + inner.length) }
    }
    if (state.sliceDoc(from - open.length, from) === open && state.sliceDoc(to, to + close.length) === close) {
      return {
        changes: [
          { from: from - open.length, to: from },
          { from: to, to: to + close.length },
        ],
        range: EditorSelection.range(from - open.length, to - open.length),
      }
    }
    return {
      changes: [
        { from, insert: open },
        { from: to, insert: close },
      ],
      range: EditorSelection.range(from + open.length, to + open.length),
    }
  })
}

const NUMBERED = /^\d+\. /

export function toggleLinePrefix(state: EditorState, prefix: string, numbered = false): TransactionSpec {
  const lines: number[] = []
  for (const r of state.selection.ranges) {
    for (let n = state.doc.lineAt(r.from).number; n <= state.doc.lineAt(r.to).number; n++) {
      if (!lines.includes(n)) lines.push(n)
    }
  }
  lines.sort((a, b) => a - b)
  const info = lines.map((n) => {
    const line = state.doc.line(n)
    const indent = /^\s*/.exec(line.text)![0].length
    const rest = line.text.slice(indent)
    const match = numbered ? NUMBERED.exec(rest)?.[0] : rest.startsWith(prefix) ? prefix : undefined
    return { line, indent, match }
  })
  if (info.every((i) => i.match !== undefined)) {
    return {
      changes: info.map((i) => ({ from: i.line.from + i.indent, to: i.line.from + i.indent + i.match!.length })),
    }
  }
  return {
    changes: info.flatMap((i, k) =>
      i.match !== undefined ? [] : [{ from: i.line.from + i.indent, insert: numbered ? `${k + 1}. ` : prefix }],
    ),
  }
}

export function insertLink(state: EditorState): TransactionSpec {
  return state.changeByRange((range) => {
    const text = state.sliceDoc(range.from, range.to)
    const insert = `[${text}]()`
    const cursor = text ? range.from + insert.length - 1 : range.from + 1
    return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(cursor) }
  })
}

export function toggleComment(state: EditorState): TransactionSpec {
  const main = state.selection.main
  const from = state.doc.lineAt(main.from).from
  const to = state.doc.lineAt(main.to).to
  const text = state.sliceDoc(from, to)
  const m = /^<!--([\s\S]*)-->$/.exec(text)
  if (m) {
    const inner = m[1].replace(/^ /, '').replace(/ $/, '')
    return { changes: { from, to, insert: inner } }
  }
  return { changes: { from, to, insert: `<!-- ${text} -->` } }
}

/** The line a pasted or dropped image gets: its name without extension as alt text. */
export function imageMarkdown(name: string, reference: string): string {
  const alt = (name.replace(/\.[^.]*$/, '') || 'image').slice(0, 60)
  return `![${alt}](${reference})`
}
