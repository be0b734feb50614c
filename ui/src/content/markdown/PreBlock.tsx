import { Children, isValidElement, type HTMLAttributes, type ReactNode } from 'react'
import { isMermaidClass } from './languageLabel'
import { MermaidBlock } from './MermaidBlock'
import { reactText } from './reactText'

export function PreBlock({ children, node: _node, ...props }: HTMLAttributes<HTMLPreElement> & { node?: unknown }) {
  const first = Children.toArray(children)[0] as ReactNode
  if (isValidElement<{ className?: string; children?: ReactNode }>(first) && isMermaidClass(first.props.className)) {
    return <MermaidBlock code={reactText(first.props.children).replace(/\n$/, '')} />
  }
  return <pre {...props}>{children}</pre>
}
