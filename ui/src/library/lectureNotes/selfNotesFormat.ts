// The formatting bar of personal notes as text edits: each takes the text and the selection and
// answers the new text with the selection to restore.

export interface Edit {
  text: string
  start: number
  end: number
}

/** Wraps the selection in markers; an empty selection becomes the placeholder word, selected. */
export function wrapSelection(edit: Edit, before: string, after: string, placeholder = 'text'): Edit {
  const inner = edit.text.slice(edit.start, edit.end) || placeholder
  const text = edit.text.slice(0, edit.start) + before + inner + after + edit.text.slice(edit.end)
  const start = edit.start + before.length
  return { text, start, end: start + inner.length }
}

const BULLET = '- '

/**
 * Bullet list over the whole lines the selection touches: removed when every line is already a
 * bullet or blank, else added to each non-blank line that lacks it.
 */
export function toggleBullets(edit: Edit): Edit {
  const lineStart = edit.text.lastIndexOf('\n', edit.start - 1) + 1
  const next = edit.text.indexOf('\n', Math.max(edit.end, edit.start))
  const lineEnd = next < 0 ? edit.text.length : next
  const lines = edit.text.slice(lineStart, lineEnd).split('\n')
  const blank = (l: string) => l.trim() === ''
  const allBullets = lines.every((l) => l.startsWith(BULLET) || blank(l))
  const changed = lines
    .map((l) => {
      if (allBullets) return l.startsWith(BULLET) ? l.slice(BULLET.length) : l
      return blank(l) || l.startsWith(BULLET) ? l : BULLET + l
    })
    .join('\n')
  return {
    text: edit.text.slice(0, lineStart) + changed + edit.text.slice(lineEnd),
    start: lineStart,
    end: lineStart + changed.length,
  }
}

/** Puts a Markdown image in place of the selection, the cursor after it. */
export function insertImage(edit: Edit, url: string, alt: string): Edit {
  const image = `![${alt}](${url})`
  const text = edit.text.slice(0, edit.start) + image + edit.text.slice(edit.end)
  const at = edit.start + image.length
  return { text, start: at, end: at }
}
