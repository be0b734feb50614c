// The notes application's additions to the Markdown pipeline, all on the HTML tree: callouts,
// emoji shortcodes, ==highlight== marks and [[note links]]; heading ids, numbered task boxes, image
// widths and scrolling tables.

import type { Element, ElementContent, Root as HastRoot } from 'hast'
import type { Options } from 'react-markdown'
import remarkGfm from 'remark-gfm'
import { visit } from 'unist-util-visit'
import {
  rawHtmlPlugins,
  rawHtmlRemarkRehypeOptions,
  rawHtmlUrlTransform,
  rehypeHighlightPlugin,
  rehypeKatex,
  remarkMath,
} from '@/content'
import { imageWidth, slugger } from './noteText'
import { SHORTCODES } from './shortcodes'

export const CALLOUTS: Readonly<Record<string, { label: string; className: string }>> = {
  note: { label: 'Note', className: 'cal-note' },
  tip: { label: 'Tip', className: 'cal-tip' },
  important: { label: 'Important', className: 'cal-important' },
  warning: { label: 'Warning', className: 'cal-warning' },
  caution: { label: 'Caution', className: 'cal-caution' },
}

type PluggableList = NonNullable<Options['rehypePlugins']>

const text = (value: string): ElementContent => ({ type: 'text', value })
const element = (tagName: string, properties: Element['properties'], children: ElementContent[]): Element => ({
  type: 'element',
  tagName,
  properties,
  children,
})

const INLINE = /:([a-z0-9_+-]+):|==([^=\n]+)==|\[\[([^\]|\n]+?)(?:\|([^\]\n]+?))?\]\]/gi

function splitText(value: string): ElementContent[] | null {
  const out: ElementContent[] = []
  let last = 0
  let changed = false
  for (const m of value.matchAll(INLINE)) {
    let node: ElementContent | null = null
    if (m[1] !== undefined) {
      const emoji = SHORTCODES[m[1].toLowerCase()]
      if (emoji) node = text(emoji)
    } else if (m[2] !== undefined) {
      node = element('mark', { className: ['quarn-mark'] }, [text(m[2])])
    } else {
      const target = m[3].trim()
      node = element(
        'a',
        { className: ['quarn-wikilink'], dataNoteLink: target, title: `Open “${target}”`, href: '#' },
        [text((m[4] ?? m[3]).trim())],
      )
    }
    if (!node) continue
    if (m.index > last) out.push(text(value.slice(last, m.index)))
    out.push(node)
    last = m.index + m[0].length
    changed = true
  }
  if (!changed) return null
  if (last < value.length) out.push(text(value.slice(last)))
  return out
}

const CALLOUT_HEAD = /^\[!([a-z]+)\][ \t]*([^\n]*)\n?/i
const isElement = (n: ElementContent | undefined): n is Element => n?.type === 'element'

function callout(quote: Element) {
  const first = quote.children.find(isElement)
  const head = first?.tagName === 'p' ? first.children[0] : undefined
  if (!first || head?.type !== 'text') return
  const m = CALLOUT_HEAD.exec(head.value)
  const kind = m ? CALLOUTS[m[1].toLowerCase()] : undefined
  if (!m || !kind) return
  head.value = head.value.slice(m[0].length)
  if (head.value === '' && isElement(first.children[1]) && first.children[1].tagName === 'br')
    first.children.splice(1, 1)
  const empty = first.children.every((c) => c.type === 'text' && c.value.trim() === '')
  const body = quote.children.filter((c) => !(empty && c === first))
  quote.tagName = 'div'
  quote.properties = { className: ['quarn-callout', kind.className] }
  quote.children = [
    element('div', { className: ['quarn-callout-title'], dataAnnotationSkip: '' }, [text(m[2].trim() || kind.label)]),
    element('div', { className: ['quarn-callout-body'] }, body),
  ]
}

const SKIP_TAGS = new Set(['code', 'pre', 'a', 'script', 'style'])

/**
 * Callouts, emoji shortcodes, ==marks== and [[note links]]. Runs after the raw-HTML sanitiser, so
 * the classes and attributes it adds are kept, and before math and highlighting, so formulas and
 * code stay as typed.
 */
export function rehypeNoteExtensions() {
  return (tree: HastRoot) => {
    const walk = (node: HastRoot | Element) => {
      if (node.type === 'element') {
        if (SKIP_TAGS.has(node.tagName)) return
        const cls = node.properties?.className
        if (Array.isArray(cls) && cls.some((c) => String(c).startsWith('math') || c === 'katex')) return
        if (node.tagName === 'blockquote') callout(node)
      }
      const next: (typeof node.children)[number][] = []
      for (const child of node.children) {
        if (child.type === 'text') {
          const parts = splitText(child.value)
          if (parts) {
            next.push(...parts)
            continue
          }
        } else if (child.type === 'element') walk(child)
        next.push(child)
      }
      node.children = next as never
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

const isList = (node: ElementContent) => node.type === 'element' && (node.tagName === 'ul' || node.tagName === 'ol')

/** Heading ids, task numbers and names, image widths and table wrappers. */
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
        // The box is named by its item's own words (not those of a list nested in the item).
        const words = parent?.type === 'element' ? parent.children.filter((c) => !isList(c)).map(plainText) : []
        node.properties.ariaLabel = words.join('').trim() || 'Task'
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

// Phone links are handed to the system like mailto: ones.
const LINK_SCHEMES = ['tel']

/** The notes preview's pipeline for react-markdown. */
export const noteMarkdownOptions = {
  remarkPlugins: [remarkGfm, remarkMath],
  rehypePlugins: [
    ...rawHtmlPlugins('usernote', LINK_SCHEMES),
    rehypeNoteExtensions,
    rehypeKatex,
    rehypeHighlightPlugin,
    rehypeNoteStructure,
  ] as PluggableList,
  remarkRehypeOptions: rawHtmlRemarkRehypeOptions,
  urlTransform: rawHtmlUrlTransform('usernote', LINK_SCHEMES),
} satisfies Partial<Options>
