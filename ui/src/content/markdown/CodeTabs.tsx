import { Children, isValidElement, useState, type ReactElement, type ReactNode } from 'react'
import { languageLabel } from './languageLabel'
import { NoteCodeBlock } from './NoteCodeBlock'

type PreElement = ReactElement<{ children?: ReactNode; node?: unknown } & Record<string, unknown>>
type CodeElement = ReactElement<{ className?: string; children?: ReactNode }>

function codeOf(pre: PreElement): CodeElement | null {
  const code = Children.toArray(pre.props.children).find(isValidElement)
  return (code as CodeElement | undefined) ?? null
}

export function CodeTabs({ children }: { children?: ReactNode }) {
  const blocks = Children.toArray(children)
    .filter(isValidElement)
    .map((pre) => ({ pre: pre as PreElement, code: codeOf(pre as PreElement) }))
    .filter((b): b is { pre: PreElement; code: CodeElement } => b.code !== null)
  const [selected, setSelected] = useState(0)
  if (blocks.length === 0) return null
  const index = Math.min(selected, blocks.length - 1)
  const { pre, code } = blocks[index]
  const { node: _node, children: _children, ...preProps } = pre.props
  const { id } = languageLabel(code.props.className)
  return (
    <div className="nb-codetabs">
      <div className="nb-codetabs__bar" role="tablist" data-annotation-skip="">
        {blocks.map((b, i) => (
          <button
            key={i}
            type="button"
            role="tab"
            aria-selected={i === index}
            className={i === index ? 'nb-codetabs__tab nb-codetabs__tab--active' : 'nb-codetabs__tab'}
            onClick={() => setSelected(i)}
          >
            {languageLabel(b.code.props.className).label}
          </button>
        ))}
      </div>
      <NoteCodeBlock key={`${id ?? 'code'}-${index}`} codeChild={code} preProps={preProps} />
    </div>
  )
}
