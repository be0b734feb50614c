// The SQL practice runner: seeds an in-memory database with the question's setup script and runs
// the user's queries against it.

import { useEffect, useRef, useState } from 'react'
import { Database, Loader2, Play, RotateCcw } from 'lucide-react'
import { SplitPane } from '@/core/components/SplitPane'
import type { SqlExecResult } from '../commands'
import { CodeEditor } from '../CodeEditor'
import { useCodeDraft } from '../useCodeDraft'
import { sqlSessionClose, sqlSessionExec, sqlSessionOpen } from './sqlSession'
import { errorText } from '@/core/errorText'

export const SQL_PLACEHOLDER = '-- write your query here\n'

const untouched = (text: string) => text === SQL_PLACEHOLDER || text.trim() === ''

export interface SqlRunnerProps {
  question: { slug?: string; setup?: string }
  section?: string
  onAttempt?: () => void
  getCode?: (slug: string, language: 'sql') => string | null | undefined
  saveCode?: (slug: string, language: 'sql', code: string) => void
  onQueryChange?: (query: string) => void
  disableRun?: boolean
}

interface ResultTable {
  columns: string[]
  values: unknown[][]
  rowCount: number
  truncated: boolean
}

const toTable = (r: SqlExecResult): ResultTable => ({
  columns: r.columns ?? [],
  values: r.rows ?? [],
  rowCount: r.row_count ?? (r.rows ?? []).length,
  truncated: Boolean(r.truncated),
})

export function SqlRunner({
  question,
  section,
  onAttempt,
  getCode,
  saveCode,
  onQueryChange,
  disableRun = false,
}: SqlRunnerProps) {
  const sec = section || 'sql'
  const slug = question.slug || 'unknown'
  const sessionId = `sqlpractice:${sec}:${slug}`
  const setup = question.setup ?? ''
  const draft = useCodeDraft(sec, question.slug ?? '')
  const initialText = () => getCode?.(slug, 'sql') ?? draft.getInitial('sql') ?? SQL_PLACEHOLDER

  const [query, setQuery] = useState(initialText)
  const [running, setRunning] = useState(false)
  const attempted = useRef(false)
  const [seedCount, setSeedCount] = useState(0)
  // every seeding has its own key; what belongs to an older one (its setup answer, the last result)
  // is simply not shown
  const seedKey = `${sessionId}\u0000${setup}\u0000${seedCount}`
  const [seed, setSeed] = useState<{ key: string; ready: boolean; error: string | null }>({
    key: '',
    ready: false,
    error: null,
  })
  const [outcome, setOutcome] = useState<{ key: string; result: ResultTable | null; error: string | null }>({
    key: '',
    result: null,
    error: null,
  })
  const ready = seed.key === seedKey && seed.ready
  const setupError = seed.key === seedKey ? seed.error : null
  const result = outcome.key === seedKey ? outcome.result : null
  const error = outcome.key === seedKey ? outcome.error : null

  // another question: its own text and a fresh first-run mark
  const [shownSlug, setShownSlug] = useState(slug)
  if (shownSlug !== slug) {
    setShownSlug(slug)
    setQuery(initialText())
  }
  useEffect(() => {
    attempted.current = false
  }, [slug])

  const [draftsSeen, setDraftsSeen] = useState(false)
  if (draft.hydrated && !draftsSeen) {
    setDraftsSeen(true)
    const stored = getCode ? null : draft.getInitial('sql')
    if (stored !== null && untouched(query)) setQuery(stored)
  }

  useEffect(() => {
    let current = true
    sqlSessionOpen(sessionId, setup).then(
      (text) => current && setSeed({ key: seedKey, ready: true, error: text || null }),
      (e: unknown) => current && setSeed({ key: seedKey, ready: false, error: errorText(e) }),
    )
    return () => {
      current = false
    }
  }, [sessionId, setup, seedKey])

  useEffect(() => () => void sqlSessionClose(sessionId), [sessionId])

  const change = (text: string) => {
    setQuery(text)
    if (saveCode) saveCode(slug, 'sql', text)
    else if (!untouched(text)) draft.save('sql', text)
    onQueryChange?.(text)
  }

  const run = async () => {
    if (!ready || running || disableRun) return
    if (!attempted.current) {
      attempted.current = true
      onAttempt?.()
    }
    setRunning(true)
    const key = seedKey
    try {
      const table = toTable(await sqlSessionExec(sessionId, query))
      setOutcome({ key, result: table, error: null })
    } catch (e) {
      setOutcome({ key, result: null, error: errorText(e) })
    } finally {
      setRunning(false)
    }
  }

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault()
      e.stopPropagation()
      void run()
    }
  }

  let pane: React.ReactNode
  if (!ready && !setupError) pane = <p className="text-[var(--text-soft)]">Starting the native SQL engine…</p>
  else if (setupError)
    pane = (
      <p className="text-[var(--red)]" data-testid="sql-setup-error">
        This question&apos;s practice database failed to set up — that&apos;s a content bug, not your query:{' '}
        {setupError}
      </p>
    )
  else if (error)
    pane = (
      <pre className="font-mono text-xs whitespace-pre-wrap text-[var(--red)]" data-testid="sql-error">
        {error}
      </pre>
    )
  else if (result && result.columns.length > 0)
    pane = (
      <div className="flex flex-col gap-2" data-testid="sql-result">
        <div className="overflow-auto rounded-lg border border-[var(--line)]">
          <table className="w-full text-left font-mono text-xs">
            <thead>
              <tr>
                {result.columns.map((c, i) => (
                  <th
                    key={i}
                    className="border-b border-[var(--line)] bg-[var(--surface-2,var(--surface))] px-2 py-1 font-semibold"
                  >
                    {c}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {result.values.map((row, r) => (
                <tr key={r}>
                  {row.map((v, c) => (
                    <td key={c} className="border-b border-[var(--line)] px-2 py-1">
                      {v === null || v === undefined ? <em className="text-[var(--text-soft)]">NULL</em> : String(v)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <p className="text-xs text-[var(--text-soft)]" data-testid="sql-row-count">
          {result.rowCount}
          {result.rowCount === 1 ? ' row' : ' rows'}
          {result.truncated ? ` — showing first ${result.values.length}` : ''}
        </p>
      </div>
    )
  else if (result)
    pane = <p className="text-[var(--text-soft)]">Query ran — no rows returned (not a SELECT, or no matches).</p>
  else
    pane = (
      <p className="text-[var(--text-soft)]">Click Run to execute your query against the seeded practice database.</p>
    )

  return (
    <div
      className="flex h-full min-h-[420px] flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]"
      data-testid="sql-runner"
    >
      <div className="flex items-center gap-2 border-b border-[var(--line)] px-3 py-2">
        <span className="flex items-center gap-1 text-xs text-[var(--text-soft)]">
          <Database size={13} /> SQLite (native)
        </span>
        <div className="ml-auto flex items-center gap-2">
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg border border-[var(--line)] px-3 py-1 text-sm"
            title="Re-seed the practice database — undoes any INSERT/UPDATE/DELETE you've run, keeps your query text"
            onClick={() => setSeedCount((n) => n + 1)}
          >
            <RotateCcw size={13} /> Reset DB
          </button>
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg px-3 py-1 text-sm font-semibold text-white disabled:opacity-50"
            style={{ background: 'var(--blue-fill)' }}
            disabled={!ready || running || disableRun}
            title={
              disableRun ? 'Answer already submitted for this question' : 'Ctrl/Cmd+Enter also works inside the editor'
            }
            onClick={() => void run()}
          >
            {running ? <Loader2 size={13} className="animate-spin" /> : <Play size={13} />} Run
          </button>
        </div>
      </div>
      <div className="min-h-0 flex-1">
        <SplitPane
          direction="vertical"
          storageKey="quarn.split.sqlRunner"
          initial={0.58}
          min={0.3}
          max={0.8}
          className="h-full"
          a={
            <div className="h-full" onKeyDownCapture={onKeyDown}>
              <CodeEditor value={query} onChange={change} language="sql" label="SQL query" />
            </div>
          }
          b={<div className="h-full overflow-auto p-3 text-sm">{pane}</div>}
        />
      </div>
    </div>
  )
}
