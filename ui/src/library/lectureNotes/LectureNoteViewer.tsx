// One lecture's note, rendered with the notes' Markdown pipeline (raw HTML sanitised) and its
// images resolved against the note's folder.

import { memo, useLayoutEffect, useMemo, useState, type ImgHTMLAttributes, type Ref } from 'react'
import Markdown, { type Components } from 'react-markdown'
import remarkGfm from 'remark-gfm'
import { NotesSkeleton } from '@/core/components/Skeleton'
import {
  CodeTabs,
  MarkdownLink,
  PreBlock,
  rawHtmlPlugins,
  rawHtmlRemarkRehypeOptions,
  rawHtmlUrlTransform,
  rehypeCodeTabs,
  rehypeHighlightPlugin,
  rehypeKatex,
  remarkMath,
  remarkTabGroups,
} from '@/content'
import { folderOf, noteImageSource, notesPathOf } from './noteAddress'
import { useLectureNote, type NoteSource } from './useLectureNote'

const REMARK = [remarkTabGroups, remarkGfm, remarkMath]
const REHYPE = [...rawHtmlPlugins(), rehypeKatex, rehypeHighlightPlugin, rehypeCodeTabs]
const URL_TRANSFORM = rawHtmlUrlTransform()

/** A short stable hash of the text, so a new text is drawn into a fresh tree. */
export function textHash(text: string): string {
  let h = 5381
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) ^ text.charCodeAt(i)) >>> 0
  return h.toString(36)
}

function NoteImage({
  src,
  alt,
  note,
  node: _node,
  ...props
}: ImgHTMLAttributes<HTMLImageElement> & { note: { folder: string; local: boolean }; node?: unknown }) {
  const source = noteImageSource(typeof src === 'string' ? src : '', note)
  const [failedOver, setFailedOver] = useState(false)
  return (
    <img
      {...props}
      src={failedOver && source.fallback ? source.fallback : source.src}
      alt={alt ?? ''}
      loading="lazy"
      onError={() => {
        if (source.fallback && !failedOver) setFailedOver(true)
      }}
    />
  )
}

export const NoteMarkdown = memo(function NoteMarkdown({
  text,
  folder,
  local,
  docClass = '',
}: {
  text: string
  folder: string
  local: boolean
  docClass?: string
}) {
  const components = useMemo(
    () =>
      ({
        pre: PreBlock,
        codetabs: CodeTabs,
        a: MarkdownLink,
        img: (props: ImgHTMLAttributes<HTMLImageElement>) => <NoteImage {...props} note={{ folder, local }} />,
      }) as unknown as Components,
    [folder, local],
  )
  return (
    <div className={docClass ? `md-note ${docClass}` : 'md-note'}>
      <Markdown
        remarkPlugins={REMARK}
        rehypePlugins={REHYPE as never}
        remarkRehypeOptions={rawHtmlRemarkRehypeOptions}
        urlTransform={URL_TRANSFORM}
        components={components}
      >
        {text}
      </Markdown>
    </div>
  )
})

export interface LectureNoteViewerProps extends NoteSource {
  storageId?: string | null
  docClass?: string
  /** The element that holds the rendered note, for the contents list and printing. */
  contentRef?: Ref<HTMLDivElement>
  /** Told the key of each fresh tree the note is drawn into (document and text). */
  onRender?: (renderKey: string) => void
}

export function LectureNoteViewer({
  url,
  notePath,
  text,
  storageId,
  docClass = '',
  reloadVersion,
  contentRef,
  onRender,
}: LectureNoteViewerProps) {
  const note = useLectureNote({ url, notePath, text, reloadVersion })
  const renderKey = note.state === 'done' ? `${storageId ?? url ?? notePath ?? ''}:${textHash(note.text)}` : ''
  useLayoutEffect(() => {
    if (renderKey) onRender?.(renderKey)
  }, [renderKey, onRender])
  if (note.state === 'loading') return <NotesSkeleton minHeight={260} />
  if (note.state === 'empty')
    return <p className="p-6 text-sm text-[var(--text-soft)]">No notes linked to this video.</p>
  if (note.state === 'error')
    return (
      <div className="p-6">
        <p className="font-semibold">Couldn&apos;t load notes</p>
        <p className="mt-1 text-sm text-[var(--text-soft)]">
          Check the file path in your notes repo or verify your access token.
        </p>
      </div>
    )
  if (note.state === 'api_error')
    return (
      <div className="m-4 rounded-xl border border-[var(--line)] p-5">
        <p className="font-semibold">Local Dev Environment Detected</p>
        <p className="mt-1 text-sm text-[var(--text-soft)]">
          The notes endpoint is not available in this environment: the site answered with a web page instead of the
          note. Notes that were downloaded to this device still open.
        </p>
      </div>
    )
  const folder = note.local ? folderOf(notePath ?? '') : folderOf((url && notesPathOf(url)) ?? '')
  const docKey = storageId ?? url ?? notePath ?? ''
  return (
    <div ref={contentRef} className="notes-print-container px-5 py-4" data-note-doc={docKey}>
      <NoteMarkdown
        key={`${docKey}:${textHash(note.text)}`}
        text={note.text}
        folder={folder}
        local={note.local}
        docClass={docClass}
      />
    </div>
  )
}
