import { Check, ChevronDown, Copy } from 'lucide-react'
import { useEffect, useRef, useState, type HTMLAttributes, type ReactElement } from 'react'
import { languageLabel } from './languageLabel'
import { reactText } from './reactText'

const COLLAPSE_OVER_LINES = 28
const COPIED_MS = 1400

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text)
    return true
  } catch {
    // the clipboard interface can be missing or refused; the old copy command often still works
  }
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  area.style.position = 'fixed'
  area.style.opacity = '0'
  document.body.appendChild(area)
  try {
    area.select()
    return document.execCommand('copy')
  } catch {
    return false
  } finally {
    area.remove()
  }
}

type CodeElement = ReactElement<{ className?: string; children?: React.ReactNode }>

export function NoteCodeBlock({
  codeChild,
  preProps,
}: {
  codeChild: CodeElement
  preProps?: HTMLAttributes<HTMLPreElement>
}) {
  const text = reactText(codeChild.props.children)
  const lines = text.replace(/\n$/, '').split('\n')
  const collapsible = lines.length > COLLAPSE_OVER_LINES
  const [collapsed, setCollapsed] = useState(collapsible)
  const [copied, setCopied] = useState(false)
  const timer = useRef(0)
  useEffect(() => () => window.clearTimeout(timer.current), [])
  const { id, label } = languageLabel(codeChild.props.className)
  const n = lines.length

  const copy = async () => {
    if (!(await copyText(text))) return
    setCopied(true)
    window.clearTimeout(timer.current)
    timer.current = window.setTimeout(() => setCopied(false), COPIED_MS)
  }

  return (
    <div className={collapsed ? 'nb-code nb-code--collapsed' : 'nb-code'}>
      <div className="nb-code__bar" data-annotation-skip="">
        <span className="nb-code__lang">{label}</span>
        <span className="nb-code__actions">
          {collapsible && (
            <button
              type="button"
              className="nb-code__btn"
              title={collapsed ? `Expand ${n} lines` : 'Collapse'}
              onClick={() => setCollapsed((c) => !c)}
            >
              <ChevronDown size={14} style={{ transform: collapsed ? undefined : 'rotate(180deg)' }} aria-hidden />
              {collapsed ? `${n} lines` : 'Collapse'}
            </button>
          )}
          <button type="button" className="nb-code__btn" title="Copy code" onClick={() => void copy()}>
            {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
            {copied ? 'Copied' : 'Copy'}
          </button>
        </span>
      </div>
      <div className="nb-code__body">
        <div className="nb-code__gutter" data-annotation-skip="" aria-hidden="true">
          {lines.map((_, i) => (
            <span key={i}>{i + 1}</span>
          ))}
        </div>
        <pre {...preProps} className={id ? `nb-code__pre lang-${id}` : 'nb-code__pre'}>
          {codeChild}
        </pre>
      </div>
      {collapsed && (
        <button type="button" className="nb-code__more" data-annotation-skip="" onClick={() => setCollapsed(false)}>
          Show all {n} lines
        </button>
      )}
    </div>
  )
}
