import { useRef, useState, type FormEvent } from 'react'
import { Link, useNavigate, useSearchParams } from 'react-router'
import BackLink from '@/core/components/BackLink'
import { useFrameParts } from '@/core/frameParts'
import { dbSearch, type SearchHit } from '@/core/lib/db'
import { searchErrorText, searchHitTitle } from '@/content'

export interface SearchLinks {
  /** Where a result opens. */
  searchTarget: (row: { section: string; slug: string }) => string
  sectionBadge: (section: string) => { label: string; color: string; background: string }
}

/** The snippet as text and marked runs; it is never read as markup. */
export function snippetParts(snippet: string): { text: string; marked: boolean }[] {
  const parts: { text: string; marked: boolean }[] = []
  let marked = false
  for (const piece of snippet.split(/(<mark>|<\/mark>)/)) {
    if (piece === '<mark>') marked = true
    else if (piece === '</mark>') marked = false
    else if (piece !== '') parts.push({ text: piece, marked })
  }
  return parts
}

export function SearchPage({ searchTarget, sectionBadge }: SearchLinks) {
  const { PageShell } = useFrameParts()
  const [params] = useSearchParams()
  const navigate = useNavigate()
  const [text, setText] = useState(() => params.get('q') ?? '')
  const [rows, setRows] = useState<SearchHit[] | null>(null)
  const [error, setError] = useState('')
  const request = useRef(0)

  const submit = (e: FormEvent) => {
    e.preventDefault()
    if (text.trim() === '') return
    const id = ++request.current
    setError('')
    navigate(`/search?q=${encodeURIComponent(text)}`, { replace: true })
    // the user's own query syntax: operators and quotes are theirs
    dbSearch(text).then(
      (hits) => {
        if (id === request.current) setRows(hits)
      },
      (e: unknown) => {
        if (id !== request.current) return
        setRows(null)
        setError(searchErrorText(e))
      },
    )
  }

  return (
    <PageShell title="Search" maxWidth="max-w-4xl">
      <div className="flex flex-col gap-4">
        <BackLink to="/" className="self-start">
          Home
        </BackLink>
        <form className="flex gap-2" onSubmit={submit}>
          <input
            autoFocus
            className="flex-1 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm"
            placeholder="Full-text search across synced content..."
            value={text}
            onChange={(e) => setText(e.target.value)}
            autoComplete="off"
            spellCheck={false}
          />
          <button type="submit" className="rounded-lg bg-[var(--blue-fill)] px-4 py-2 text-sm font-medium text-white">
            Search
          </button>
        </form>
        {error && (
          <p role="alert" className="text-sm text-red-500">
            {error}
          </p>
        )}
        {rows && (
          <ul className="flex flex-col gap-2" aria-label="Results">
            {rows.map((row) => {
              const badge = sectionBadge(row.section)
              return (
                <li key={`${row.section}/${row.slug}`}>
                  <Link
                    to={searchTarget(row)}
                    className="block rounded-xl border border-[var(--line)] bg-[var(--surface)] p-3 hover:border-[var(--line-strong)]"
                  >
                    <p className="text-sm font-semibold text-[var(--text-h)]">{searchHitTitle(row)}</p>
                    <div className="mt-0.5 flex items-center gap-2 text-xs">
                      <span
                        className="rounded px-1.5 py-0.5 font-semibold"
                        style={{ color: badge.color, background: badge.background }}
                      >
                        {badge.label}
                      </span>
                      <span className="text-[var(--text-soft)]">
                        {row.section}/{row.slug}
                      </span>
                    </div>
                    <p className="mt-1 text-sm text-[var(--text)]">
                      {snippetParts(typeof row.snippet === 'string' ? row.snippet : '').map((part, i) =>
                        part.marked ? <mark key={i}>{part.text}</mark> : <span key={i}>{part.text}</span>,
                      )}
                    </p>
                  </Link>
                </li>
              )
            })}
          </ul>
        )}
      </div>
    </PageShell>
  )
}
