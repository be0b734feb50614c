// The bar of text styles shown above a text box or sticky note while it is edited. It keeps the
// field's focus: choosing a style must not end the edit.

import type { ReactNode } from 'react'
import { fontFamilies, type TextStyle } from './canvasDocument'

const TEXT_COLORS = ['#101322', '#e2e8f0', '#ef4444', '#f59e0b', '#10b981', '#3b82f6', '#8b5cf6']
const HIGHLIGHTS = [null, '#fef08a', '#bbf7d0', '#bfdbfe', '#fbcfe8', '#e2e8f0']
const FONT_SIZES = [12, 14, 16, 18, 22, 28, 36]

export function StyleBar({
  ref,
  style,
  left,
  top,
  onStyle,
}: {
  ref: React.Ref<HTMLDivElement>
  style: TextStyle
  left: number
  top: number
  onStyle: (p: Partial<TextStyle>) => void
}) {
  const toggle = (label: string, on: boolean, p: Partial<TextStyle>, glyph: ReactNode) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={on}
      className={`rounded px-1.5 py-0.5 ${on ? 'bg-[var(--surface-2)] text-[var(--blue)]' : 'hover:bg-[var(--surface-2)]'}`}
      onClick={() => onStyle(p)}
    >
      {glyph}
    </button>
  )
  return (
    <div
      ref={ref}
      className="absolute z-10 flex items-center gap-0.5 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-1.5 py-1 text-xs shadow-lg"
      style={{ left: Math.max(8, left), top }}
      data-left={left}
      data-testid="canvas-style-bar"
      // the field keeps its focus while a style is chosen
      onPointerDown={(e) => {
        e.stopPropagation()
        if (!(e.target instanceof HTMLSelectElement)) e.preventDefault()
      }}
      onMouseDown={(e) => {
        if (!(e.target instanceof HTMLSelectElement)) e.preventDefault()
      }}
    >
      <select
        aria-label="Font"
        title="Font"
        value={style.fontFamily}
        className="rounded bg-transparent px-1"
        onChange={(e) => onStyle({ fontFamily: e.target.value as TextStyle['fontFamily'] })}
      >
        {fontFamilies.map((f) => (
          <option key={f.id} value={f.id}>
            {f.label}
          </option>
        ))}
      </select>
      <select
        aria-label="Size"
        title="Size"
        value={style.fontSize}
        className="rounded bg-transparent px-1"
        onChange={(e) => onStyle({ fontSize: Number(e.target.value) })}
      >
        {FONT_SIZES.map((s) => (
          <option key={s} value={s}>
            {s} px
          </option>
        ))}
      </select>
      {toggle('Bold', style.bold, { bold: !style.bold }, <b>B</b>)}
      {toggle('Italic', style.italic, { italic: !style.italic }, <i>I</i>)}
      {toggle('Underline', style.underline, { underline: !style.underline }, <u>U</u>)}
      <span className="mx-0.5 h-4 w-px bg-[var(--line)]" />
      <span className="flex items-center gap-0.5" role="group" aria-label="Text color" title="Text color">
        {TEXT_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={`Text color ${c}`}
            aria-pressed={style.color === c}
            className={`h-3.5 w-3.5 rounded-full border border-[var(--line)] ${style.color === c ? 'ring-2 ring-[var(--blue)]' : ''}`}
            style={{ background: c }}
            onClick={() => onStyle({ color: c })}
          />
        ))}
      </span>
      <span className="mx-0.5 h-4 w-px bg-[var(--line)]" />
      <span className="flex items-center gap-0.5" role="group" aria-label="Highlight color" title="Highlight color">
        {HIGHLIGHTS.map((c) => (
          <button
            key={c ?? 'none'}
            type="button"
            title={c ? undefined : 'No highlight'}
            aria-label={c ? `Highlight color ${c}` : 'No highlight'}
            aria-pressed={style.bg === c}
            className={`h-3.5 w-3.5 rounded border border-[var(--line)] ${style.bg === c ? 'ring-2 ring-[var(--blue)]' : ''}`}
            style={{
              background: c ?? 'linear-gradient(135deg, transparent 45%, #ef4444 45%, #ef4444 55%, transparent 55%)',
            }}
            onClick={() => onStyle({ bg: c })}
          />
        ))}
      </span>
      <span className="mx-0.5 h-4 w-px bg-[var(--line)]" />
      {toggle('Align left', style.align === 'left', { align: 'left' }, '⟸')}
      {toggle('Align center', style.align === 'center', { align: 'center' }, '≡')}
      {toggle('Align right', style.align === 'right', { align: 'right' }, '⟹')}
      {toggle('Bullet list', style.list === 'bullet', { list: style.list === 'bullet' ? null : 'bullet' }, '•')}
      {toggle('Numbered list', style.list === 'number', { list: style.list === 'number' ? null : 'number' }, '1.')}
    </div>
  )
}
