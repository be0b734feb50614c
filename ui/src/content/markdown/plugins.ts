// Tree transforms of the Markdown pipeline: fenced blocks grouped into tabs, and the bold labels
// of aptitude statements.

import type { Element, ElementContent, Root, RootContent } from 'hast'

interface MdNode {
  type: string
  meta?: string | null
  children?: MdNode[]
  data?: { hProperties?: Record<string, unknown> } & Record<string, unknown>
}

const TAB_GROUP = /(?:^|\s)tab-group=(\S+)/

export function remarkTabGroups() {
  return (tree: MdNode) => {
    const visit = (node: MdNode) => {
      if (node.type === 'code' && typeof node.meta === 'string') {
        const match = TAB_GROUP.exec(node.meta)
        if (match) {
          node.data = { ...node.data, hProperties: { ...node.data?.hProperties, 'data-tab-group': match[1] } }
        }
      }
      node.children?.forEach(visit)
    }
    visit(tree)
  }
}

function isElement(node: RootContent | ElementContent | undefined): node is Element {
  return node?.type === 'element'
}

function tabGroupOf(node: RootContent | ElementContent | undefined): string | null {
  if (!isElement(node) || node.tagName !== 'pre') return null
  const code = node.children.find(isElement)
  if (!code || code.tagName !== 'code') return null
  const name = code.properties['data-tab-group'] ?? code.properties.dataTabGroup
  return typeof name === 'string' && name !== '' ? name : null
}

const isBlank = (node: RootContent | ElementContent | undefined) => node?.type === 'text' && node.value.trim() === ''

function regroup(children: ElementContent[]): ElementContent[] {
  const out: ElementContent[] = []
  for (let i = 0; i < children.length; i++) {
    const name = tabGroupOf(children[i])
    if (name === null) {
      out.push(children[i])
      continue
    }
    const group: Element[] = [children[i] as Element]
    let j = i
    for (;;) {
      let k = j + 1
      while (isBlank(children[k])) k++
      if (tabGroupOf(children[k]) !== name) break
      group.push(children[k] as Element)
      j = k
    }
    if (group.length < 2) {
      out.push(children[i])
      continue
    }
    out.push({
      type: 'element',
      tagName: 'codetabs',
      properties: { 'data-codetabs': true, 'data-tab-group': name },
      children: group,
    })
    i = j
  }
  return out
}

export function rehypeCodeTabs() {
  return (tree: Root) => {
    const visit = (node: Root | Element) => {
      if (node.type === 'element' && node.tagName === 'pre') return
      for (const child of node.children) if (isElement(child)) visit(child)
      node.children = regroup(node.children as ElementContent[]) as typeof node.children
    }
    visit(tree)
  }
}

const LABEL = /^(?:step\s+\d+|input|output|statement\s+[ivxlc]+|(?:assertion|reason)\s*\(.*\)):?$/i

function textOf(node: ElementContent): string {
  if (node.type === 'text') return node.value
  if (node.type === 'element') return node.children.map(textOf).join('')
  return ''
}

export function enhanceQuestionLabels() {
  return (tree: Root) => {
    const visit = (node: Root | Element) => {
      for (const child of node.children) if (isElement(child)) visit(child)
      if (node.type !== 'element' || node.tagName !== 'p') return
      const out: ElementContent[] = []
      let seenContent = false
      for (const child of node.children) {
        const isLabel = isElement(child) && child.tagName === 'strong' && LABEL.test(textOf(child).trim())
        if (isLabel) {
          const classes = Array.isArray(child.properties.className) ? child.properties.className : []
          child.properties.className = [...classes, 'qs-label']
          if (seenContent) out.push({ type: 'element', tagName: 'br', properties: {}, children: [] })
        }
        if (!isBlank(child)) seenContent = true
        out.push(child)
      }
      node.children = out
    }
    visit(tree)
  }
}
