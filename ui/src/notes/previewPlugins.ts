// The notes application's additions to the Markdown pipeline: callouts, emoji shortcodes,
// ==highlight== marks and [[note links]] on the Markdown tree; heading ids, numbered task boxes,
// image widths and scrolling tables on the HTML tree.

import type { Element, ElementContent, Root as HastRoot } from 'hast'
import { visit } from 'unist-util-visit'
import { imageWidth, slugger } from './noteText'
import { SHORTCODES } from './shortcodes'

interface MdNode {
  type: string
  value?: string
  children?: MdNode[]
  data?: Record<string, unknown>
}

export const CALLOUTS: Readonly<Record<string, { label: string; className: string }>> = {
  note: { label: 'Note', className: 'cal-note' },
  tip: { label: 'Tip', className: 'cal-tip' },
  important: { label: 'Important', className: 'cal-important' },
  warning: { label: 'Warning', className: 'cal-warning' },
  caution: { label: 'Caution', className: 'cal-caution' },
}

const el = (tag: string, properties: Record<string, unknown>, children: MdNode[]): MdNode => ({
  type: 'noteExtension',
  children,
  data: { hName: tag, hProperties: properties },
})

const INLINE = /:([a-z0-9_+-]+):|==([^=\n]+)==|\[\[([^\]|\n]+?)(?:\|([^\]\n]+?))?\]\]/gi

function splitText(value: string): MdNode[] | null {
  const out: MdNode[] = []
  let last = 0
  let changed = false
  for (const m of value.matchAll(INLINE)) {
    let node: MdNode | null = null
    if (m[1] !== undefined) {
      const emoji = SHORTCODES[m[1].toLowerCase()]
      if (emoji) node = { type: 'text', value: emoji }
    } else if (m[2] !== undefined) {
      node = el('mark', { className: ['quarn-mark'] }, [{ type: 'text', value: m[2] }])
    } else {
      const target = m[3].trim()
      node = el('a', { className: ['quarn-wikilink'], dataNoteLink: target, title: `Open “${target}”`, href: '#' }, [
        { type: 'text', value: (m[4] ?? m[3]).trim() },
      ])
    }
    if (!node) continue
    if (m.index > last) out.push({ type: 'text', value: value.slice(last, m.index) })
    out.push(node)
    last = m.index + m[0].length
    changed = true
  }
  if (!changed) return null
  if (last < value.length) out.push({ type: 'text', value: value.slice(last) })
  return out
}

const CALLOUT_HEAD = /^\[!([a-z]+)\][ \t]*([^\n]*)\n?/i

function callout(node: MdNode) {
  const first = node.children?.[0]
  const text = first?.type === 'paragraph' ? first.children?.[0] : undefined
  if (!first || text?.type !== 'text' || !text.value) return
  const m = CALLOUT_HEAD.exec(text.value)
  const kind = m ? CALLOUTS[m[1].toLowerCase()] : undefined
  if (!m || !kind) return
  text.value = text.value.slice(m[0].length)
  if (text.value === '' && first.children!.length > 1 && first.children![1].type === 'break') {
    first.children!.splice(1, 1)
  }
  const body = node.children!.filter((c) => !(c === first && c.children!.every((x) => x.type === 'text' && !x.value)))
  node.type = 'noteExtension'
  node.data = { hName: 'div', hProperties: { className: ['quarn-callout', kind.className] } }
  node.children = [
    el('div', { className: ['quarn-callout-title'], dataAnnotationSkip: '' }, [
      { type: 'text', value: m[2].trim() || kind.label },
    ]),
    el('div', { className: ['quarn-callout-body'] }, body),
  ]
}

export function remarkNoteExtensions() {
  return (tree: MdNode) => {
    const walk = (node: MdNode) => {
      if (node.type === 'code' || node.type === 'inlineCode' || node.type === 'math' || node.type === 'inlineMath')
        return
      if (node.type === 'blockquote') callout(node)
      if (!node.children) return
      const next: MdNode[] = []
      for (const child of node.children) {
        if (child.type === 'text' && child.value) {
          const parts = splitText(child.value)
          if (parts) {
            next.push(...parts)
            continue
          }
        }
        // links keep their text: a note link inside a link would nest anchors
        if (child.type !== 'link') walk(child)
        next.push(child)
      }
      node.children = next
    }
    walk(tree)
  }
}

function plainText(node: ElementContent | Element): string {
  if (node.type === 'text') return node.value
  if (node.type !== 'element') return ''
  if (node.properties?.className && String(node.properties.className).includes('katex-mathml')) return ''
  return node.children.map(plainText).join('')
}

/** Heading ids, task numbers, image widths and table wrappers. */
export function rehypeNoteStructure() {
  return (tree: HastRoot) => {
    const slug = slugger()
    let task = 0
    visit(tree, 'element', (node: Element, index, parent) => {
      if (/^h[1-6]$/.test(node.tagName)) node.properties.id = slug(plainText(node).trim())
      if (node.tagName === 'input' && node.properties.type === 'checkbox') {
        node.properties.disabled = false
        node.properties.dataTaskIndex = task++
        node.properties.dataAnnotationSkip = ''
      }
      if (node.tagName === 'img') {
        const width = imageWidth(node.properties.title as string | undefined)
        node.properties.className = ['nb-img']
        node.properties.loading = 'lazy'
        if (width) {
          node.properties.style = `width:${width};max-width:100%`
          delete node.properties.title
        }
      }
      if (node.tagName === 'table' && parent && index !== undefined && !(parent as Element).properties?.dataTableWrap) {
        parent.children[index] = {
          type: 'element',
          tagName: 'div',
          properties: { className: ['nb-table-wrap'], dataTableWrap: '' },
          children: [node],
        }
      }
    })
  }
}
