// "My Notes": the user's own Markdown notes of a lecture, kept on this device.

import { useEffect, useRef, useState } from 'react'
import Markdown from 'react-markdown'
import remarkGfm from 'remark-gfm'
import { Bold, Code, Highlighter, Image, Italic, List, Strikethrough, Underline } from 'lucide-react'
import { readLocal, writeLocal } from '@/core/storage'
import {
  MarkdownLink,
  PreBlock,
  rawHtmlPlugins,
  rawHtmlRemarkRehypeOptions,
  rawHtmlUrlTransform,
  rehypeHighlightPlugin,
  rehypeKatex,
  remarkMath,
} from '@/content'
import { insertImage, toggleBullets, wrapSelection, type Edit } from './selfNotesFormat'

export const selfNotesKey = (storageId: string) => `quarn:selfnotes:${storageId}`

const EMPTY_TEXT = "_Nothing yet. Switch to Edit and jot down mistakes, gotchas, whatever's worth remembering._"
const REMARK = [remarkGfm, remarkMath]
const REHYPE = [...rawHtmlPlugins(), rehypeKatex, rehypeHighlightPlugin]
const URL_TRANSFORM = rawHtmlUrlTransform()
const COMPONENTS = { pre: PreBlock, a: MarkdownLink }

type Format = [label: string, icon: typeof Bold, apply: (e: Edit) => Edit]

const FORMATS: Format[] = [
  ['Bold', Bold, (e) => wrapSelection(e, '**', '**')],
  ['Italic', Italic, (e) => wrapSelection(e, '*', '*')],
  ['Underline', Underline, (e) => wrapSelection(e, '<u>', '</u>')],
  ['Highlight', Highlighter, (e) => wrapSelection(e, '<mark>', '</mark>')],
  ['Inline code', Code, (e) => wrapSelection(e, '`', '`', 'code')],
  ['Strikethrough', Strikethrough, (e) => wrapSelection(e, '~~', '~~')],
  ['Bullet list', List, toggleBullets],
]

export function SelfNotesPreview({ text }: { text: string }) {
  return (
    <div className="md-note">
      <Markdown
        remarkPlugins={REMARK}
        rehypePlugins={REHYPE as never}
        remarkRehypeOptions={rawHtmlRemarkRehypeOptions}
        urlTransform={URL_TRANSFORM}
        components={COMPONENTS}
      >
        {text || EMPTY_TEXT}
      </Markdown>
    </div>
  )
}

export function SelfNotes({ storageId }: { storageId: string | null }) {
  const [loaded, setLoaded] = useState<{ id: string | null; text: string }>({ id: null, text: '' })
  const [editing, setEditing] = useState(false)
  const area = useRef<HTMLTextAreaElement>(null)
  const pendingSelection = useRef<[number, number] | null>(null)

  if (storageId !== null && loaded.id !== storageId)
    setLoaded({ id: storageId, text: readLocal(selfNotesKey(storageId)) ?? '' })
  const text = loaded.id === storageId ? loaded.text : ''

  useEffect(() => {
    const sel = pendingSelection.current
    if (sel && area.current) {
      area.current.focus()
      area.current.setSelectionRange(sel[0], sel[1])
      pendingSelection.current = null
    }
  })

  if (storageId === null) return null

  const change = (next: string) => {
    setLoaded({ id: storageId, text: next })
    writeLocal(selfNotesKey(storageId), next)
  }
  const apply = (format: (e: Edit) => Edit) => {
    const el = area.current
    if (!el) return
    const result = format({ text, start: el.selectionStart, end: el.selectionEnd })
    pendingSelection.current = [result.start, result.end]
    change(result.text)
  }
  const image = () => {
    const url = window.prompt('Image URL:')
    if (!url) return
    const alt = window.prompt('Alt text (optional):') || 'image'
    apply((e) => insertImage(e, url, alt))
  }

  return (
    <div className="flex flex-col gap-3 p-4">
      <div className="flex items-center gap-2">
        <button
          type="button"
          className="rounded-md border border-[var(--line)] px-2.5 py-1 text-xs font-medium"
          onClick={() => setEditing((v) => !v)}
        >
          {editing ? 'Preview' : 'Edit'}
        </button>
        {editing && (
          <div className="flex items-center gap-1" data-annotation-skip="">
            {FORMATS.map(([label, Icon, format]) => (
              <button
                key={label}
                type="button"
                title={label}
                aria-label={label}
                className="rounded p-1 hover:bg-[var(--line)]"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => apply(format)}
              >
                <Icon size={14} />
              </button>
            ))}
            <button
              type="button"
              title="Insert image"
              aria-label="Insert image"
              className="rounded p-1 hover:bg-[var(--line)]"
              onMouseDown={(e) => e.preventDefault()}
              onClick={image}
            >
              <Image size={14} />
            </button>
          </div>
        )}
      </div>
      {editing ? (
        <>
          <textarea
            ref={area}
            className="min-h-[320px] w-full rounded-lg border border-[var(--line)] bg-[var(--surface)] p-3 font-mono text-sm"
            placeholder="Mistakes, edge cases, the trick you missed… (Markdown supported — bold/italic/underline/highlight via the toolbar above)"
            value={text}
            onChange={(e) => change(e.target.value)}
          />
          <p className="text-xs text-[var(--text-soft)]">Personal notes · saved on this device</p>
        </>
      ) : (
        <SelfNotesPreview text={text} />
      )}
    </div>
  )
}
