// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import {
  applyAnnotation,
  createAnchor,
  hashText,
  reanchorAnnotation,
  removeAnnotation,
  selectionRange,
  textOffsetAt,
  visibleText,
  type Annotation,
} from './annotationEngine'

function root(html: string): HTMLElement {
  const el = document.createElement('div')
  el.innerHTML = html
  document.body.replaceChildren(el)
  return el
}

describe('hashText', () => {
  it.each([
    ['', '45h'],
    ['abc', '3772q3'],
  ])('%j hashes to %s', (text, hash) => expect(hashText(text)).toBe(hash))

  it('wraps long texts to an unsigned 32-bit value', () => {
    expect(parseInt(hashText('x'.repeat(10_000)), 36)).toBeLessThan(2 ** 32)
  })
})

describe('visible text and offsets', () => {
  const html =
    '<p>Sum <span class="katex"><span class="katex-mathml">MATHML</span><span>x</span></span> is</p>' +
    '<style>p{}</style><span class="quarn-note">note</span><span data-annotation-skip="">9</span>' +
    '<div id="annotation-toolbar">tools</div><p>end</p>'

  it('leaves out math markup, styles, markers and the toolbar', () => {
    expect(visibleText(root(html))).toBe('Sum x isend')
  })

  it.each([
    ['a point in the first text node', (r: HTMLElement) => [r.querySelector('p')!.firstChild!, 2], 2],
    ['a point after a skipped subtree', (r: HTMLElement) => [r.querySelectorAll('p')[1].firstChild!, 1], 9],
    ['an element boundary', (r: HTMLElement) => [r.querySelectorAll('p')[1], 0], 8],
    ['a missing node', () => [null, 0], -1],
    ['an offset past the node', (r: HTMLElement) => [r.querySelector('p')!.firstChild!, 99], -1],
  ] as const)('%s', (_, point, expected) => {
    const r = root(html)
    const [node, offset] = point(r) as [Node | null, number]
    expect(textOffsetAt(r, node, offset)).toBe(expected)
  })

  it('shrinks a selection to its first and last non-space characters, and refuses blank ones', () => {
    const r = root('<p>  hello world  </p>')
    const t = r.querySelector('p')!.firstChild!
    const text = visibleText(r)
    expect(selectionRange(r, text, { node: t, offset: 14 }, { node: t, offset: 0 })).toEqual({ start: 2, end: 13 })
    expect(selectionRange(r, text, { node: t, offset: 0 }, { node: t, offset: 2 })).toBeNull()
  })
})

describe('applying and removing', () => {
  const yellow = { id: 'yellow', bg: 'rgba(1,1,1,0.3)', printBg: '#fef08a', border: '#d97706' }

  it('wraps each non-blank segment, adds one numbered marker and removes both again', () => {
    const r = root('<p>one <b>two</b></p><p>   </p><p>three</p>')
    const ann: Annotation & { noteIndex: number } = {
      id: 'a1',
      start: 0,
      end: 15,
      type: 'note',
      color: yellow,
      noteText: ' hi ',
      noteIndex: 2,
    }
    expect(applyAnnotation(r, ann)).toBe(true)
    expect(r.querySelectorAll('[data-annotation-id="a1"]')).toHaveLength(3)
    const marker = r.querySelector('[data-note-for="a1"]') as HTMLElement
    expect(marker.textContent).toBe('2')
    expect(marker.className).toBe('quarn-note-marker')
    expect(visibleText(r)).toBe('one two   three') // the marker is not text
    expect((r.querySelector('.quarn-highlight') as HTMLElement).style.getPropertyValue('--print-bg')).toBe('#fef08a')
    removeAnnotation(r, 'a1')
    expect(r.innerHTML).toBe('<p>one <b>two</b></p><p>   </p><p>three</p>')
    expect(r.querySelector('p')!.childNodes).toHaveLength(2) // split text merged again
  })

  it('answers false for a range of white space only', () => {
    const r = root('<p>a</p><p>   </p>')
    expect(applyAnnotation(r, { id: 'x', start: 1, end: 4, type: 'highlight', color: yellow })).toBe(false)
  })
})

describe('re-anchoring', () => {
  const sentence = 'The quick brown fox.'
  const text = `Intro. ${sentence} Outro.`
  const start = text.indexOf(sentence)
  const ann = { start, end: start + sentence.length, anchor: createAnchor(text, start, start + sentence.length) }

  it('keeps head = tail for a short text', () => {
    expect(ann.anchor.head).toBe(sentence)
    expect(ann.anchor.tail).toBe(sentence)
  })

  it.each([
    ['unchanged text', text, start],
    ['text inserted before', `New line here. ${text}`, start + 15],
    ['an edited sentence', text.replace('brown', 'red'), null],
    [
      'a duplicate with other surroundings comes first',
      `Other ${sentence} thing. ${text.slice(0, start)}XX${text.slice(start)}`,
      `Other ${sentence} thing. `.length + start + 2,
    ],
  ])('%s', (_, changed, at) => {
    const got = reanchorAnnotation(changed, ann)
    expect(got).toEqual(at === null ? null : { start: at, end: at + sentence.length })
  })

  it('prefers the nearer of two occurrences with the same surroundings', () => {
    const unit = `Intro. ${sentence} Outro. `
    const doubled = unit + unit
    const second = unit.length + start
    const a = { start: second + 3, end: second + 3 + sentence.length, anchor: ann.anchor }
    expect(reanchorAnnotation(doubled, a)?.start).toBe(second)
  })

  it('answers the stored range when there is no anchor', () => {
    expect(reanchorAnnotation('x', { start: 3, end: 5 })).toEqual({ start: 3, end: 5 })
  })
})
