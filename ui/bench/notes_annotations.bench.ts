// Placing 300 annotations on a rendered 3,000-line note, against rendering the same note without
// them: the summary's ratio is what annotations add to showing a long note.
//   cd ui && npx vitest bench --run bench/

import { createElement } from 'react'
import { renderToStaticMarkup } from 'react-dom/server'
import Markdown from 'react-markdown'
import { bench, describe } from 'vitest'
import { applyAnnotation, createAnchor, reanchorAnnotation, visibleText, type Annotation } from '@/notes'
import { noteMarkdownOptions } from '@/notes/previewPlugins'

const LINES = 3000
const ANNOTATIONS = 300
// A few runs each: one run of the larger case takes seconds in the test DOM.
const OPTIONS = { time: 0, iterations: 3, warmupIterations: 1 }

const note = Array.from({ length: LINES }, (_, i) =>
  i % 10 === 0
    ? `## Section ${i / 10}`
    : i % 2
      ? `Line ${i} of the note, with **bold** words and a [[link ${i}]].`
      : '',
).join('\n')

function render(): HTMLElement {
  const root = document.createElement('div')
  root.innerHTML = renderToStaticMarkup(createElement(Markdown, { ...noteMarkdownOptions, children: note }))
  return root
}

// Annotations on sentences spread over the whole note, each with its anchor, as a side file holds them.
const stored: Annotation[] = (() => {
  const text = visibleText(render())
  const step = Math.floor(text.length / ANNOTATIONS)
  return Array.from({ length: ANNOTATIONS }, (_, k) => {
    const start = k * step + 5
    const end = start + 24
    return { id: `a${k}`, start, end, type: 'highlight', color: {}, anchor: createAnchor(text, start, end) }
  })
})()

describe('a rendered 3,000-line note', () => {
  bench(
    'render only (baseline)',
    () => {
      render()
    },
    OPTIONS,
  )

  bench(
    'render and place 300 annotations',
    () => {
      const root = render()
      // as the preview does: wrapping spans leaves the visible text as it was, so it is read once
      const text = visibleText(root)
      for (const a of stored) {
        const range = reanchorAnnotation(text, a)
        if (range) applyAnnotation(root, { ...a, ...range })
      }
    },
    OPTIONS,
  )
})
