// The signed-in user's submission history: totals, filters and a table, with a detail dialog.

import { useState } from 'react'
import { Link } from 'react-router'
import ConfirmDialog from '@/core/components/ConfirmDialog'
import { Modal } from '@/core/components/Modal'
import { useFrameParts } from '@/core/frameParts'
import { cardClass, cardStyle } from '@/core/theme'
import { languages } from '../languages'
import { memoryText } from '../memoryText'
import { SubmissionResult } from './SubmissionResult'
import { SUBMISSION_VERDICTS, useAllSubmissions, useSubmissions, VERDICT_COLORS, type Submission } from './store'

function when(ms: number | undefined): string {
  const d = new Date(ms ?? NaN)
  if (!ms || Number.isNaN(d.getTime())) return 'just now'
  return d.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })
}

const selectClass = 'rounded-lg border border-[var(--line)] bg-[var(--surface)] px-2 py-1 text-sm text-[var(--ink)]'

function Detail({ s, onClose }: { s: Submission; onClose: () => void }) {
  const [tab, setTab] = useState<'verdict' | 'code'>('verdict')
  return (
    <Modal label={s.title || s.slug} onBackdrop={onClose} maxHeight="85vh" maxWidth="52rem">
      <div className="flex max-h-[85vh] flex-col gap-3 overflow-auto p-5" data-testid="submission-detail">
        <div className="flex items-start justify-between gap-3">
          <div>
            <h2 className="text-lg font-semibold text-[var(--ink)]">{s.title || s.slug}</h2>
            <p className="text-sm text-[var(--text-soft)]">
              <span style={{ color: VERDICT_COLORS[s.verdict] }}>{s.verdict}</span> · {s.languageLabel ?? s.language} ·{' '}
              {typeof s.runtimeMs === 'number' ? `${s.runtimeMs}ms` : '—'} ·{' '}
              {typeof s.memoryMb === 'number' ? `${memoryText(s.memoryMb)}MB` : '—'}
            </p>
          </div>
          <button type="button" className="rounded-md px-2 py-1 text-sm" onClick={onClose} aria-label="Close">
            ✕
          </button>
        </div>
        <div role="tablist" className="flex gap-1 border-b border-[var(--line)]">
          {(['verdict', 'code'] as const).map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={tab === t}
              className="px-3 py-1.5 text-sm"
              style={{ borderBottom: tab === t ? '2px solid var(--blue)' : '2px solid transparent' }}
              onClick={() => setTab(t)}
            >
              {t === 'verdict' ? 'Verdict' : 'Code'}
            </button>
          ))}
        </div>
        {tab === 'verdict' ? (
          <SubmissionResult submission={s} running={false} />
        ) : (
          <pre className="overflow-auto rounded-lg border border-[var(--line)] p-3 font-mono text-xs">
            {s.source || '(source not stored)'}
          </pre>
        )}
      </div>
    </Modal>
  )
}

export default function SubmissionsPage() {
  const { PageShell } = useFrameParts()
  const { all, loading } = useAllSubmissions()
  const { removeSubmission } = useSubmissions()
  const [verdict, setVerdict] = useState('All')
  const [language, setLanguage] = useState('All')
  const [order, setOrder] = useState<'newest' | 'oldest'>('newest')
  const [detail, setDetail] = useState<Submission | null>(null)
  const [deleting, setDeleting] = useState<Submission | null>(null)

  const done = all.filter((s) => s.status !== 'Queued' && s.status !== 'Running')
  const accepted = done.filter((s) => s.verdict === 'Accepted').length
  const shown = done
    .filter((s) => (verdict === 'All' || s.verdict === verdict) && (language === 'All' || s.language === language))
    .sort((a, b) => (order === 'newest' ? b.createdAt - a.createdAt : a.createdAt - b.createdAt))

  const cards: [string, string | number, string?][] = [
    ['Total', done.length],
    ['Accepted', accepted, '#16a34a'],
    ['Acceptance', done.length ? `${Math.round((accepted / done.length) * 100)}%` : '—'],
    ['Problems', new Set(done.map((s) => s.slug)).size],
  ]

  return (
    <PageShell title="Your submission history">
      <div className="flex flex-col gap-5" data-testid="submissions-page">
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
          {cards.map(([label, value, color]) => (
            <div key={label} className={cardClass} style={cardStyle}>
              <div className="text-xs text-[var(--text-soft)]">{label}</div>
              <div className="text-2xl font-bold" style={{ color: color ?? 'var(--ink)' }} data-card={label}>
                {value}
              </div>
            </div>
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <select
            aria-label="Verdict"
            className={selectClass}
            value={verdict}
            onChange={(e) => setVerdict(e.target.value)}
          >
            <option value="All">All</option>
            {SUBMISSION_VERDICTS.filter((v) => v !== 'Pending').map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </select>
          <select
            aria-label="Language"
            className={selectClass}
            value={language}
            onChange={(e) => setLanguage(e.target.value)}
          >
            <option value="All">Language: All</option>
            {Object.entries(languages).map(([key, info]) => (
              <option key={key} value={key}>
                {info.label}
              </option>
            ))}
          </select>
          <select
            aria-label="Order"
            className={selectClass}
            value={order}
            onChange={(e) => setOrder(e.target.value as 'newest' | 'oldest')}
          >
            <option value="newest">Newest first</option>
            <option value="oldest">Oldest first</option>
          </select>
          <span className="ml-auto text-sm text-[var(--text-soft)]" data-testid="shown-count">
            {shown.length} of {done.length}
          </span>
        </div>
        {loading ? (
          <p className="text-sm text-[var(--text-soft)]">Loading submissions…</p>
        ) : done.length === 0 ? (
          <p className="text-sm text-[var(--text-soft)]">
            No submissions yet. Solve a problem and hit Submit to start your history.
          </p>
        ) : shown.length === 0 ? (
          <p className="text-sm text-[var(--text-soft)]">No submissions match these filters.</p>
        ) : (
          <div className="overflow-auto rounded-xl border border-[var(--line)]">
            <table className="w-full text-left text-sm">
              <thead className="text-xs text-[var(--text-soft)]">
                <tr>
                  {['Problem', 'Verdict', 'Language', 'Time', 'Memory', 'When', ''].map((h) => (
                    <th key={h} className="border-b border-[var(--line)] px-3 py-2 font-semibold">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {shown.map((s) => (
                  <tr key={s.id} className="border-b border-[var(--line)]" data-submission={s.id}>
                    <td className="px-3 py-2">
                      <Link
                        to={`/section/${s.section || 'dsa'}/${s.slug}`}
                        className="text-[var(--blue)] hover:underline"
                      >
                        {s.title || s.slug}
                      </Link>
                    </td>
                    <td className="px-3 py-2 font-semibold" style={{ color: VERDICT_COLORS[s.verdict] }}>
                      {s.verdict}{' '}
                      <span className="text-xs font-normal text-[var(--text-soft)]">
                        {s.passed}/{s.total}
                      </span>
                    </td>
                    <td className="px-3 py-2">{s.languageLabel || s.language}</td>
                    <td className="px-3 py-2">{typeof s.runtimeMs === 'number' ? `${s.runtimeMs}ms` : '—'}</td>
                    <td className="px-3 py-2">
                      {typeof s.memoryMb === 'number' ? `${memoryText(s.memoryMb)}MB` : '—'}
                    </td>
                    <td className="px-3 py-2 text-[var(--text-soft)]">{when(s.createdAt)}</td>
                    <td className="px-3 py-2 whitespace-nowrap">
                      <button type="button" className="mr-2 text-[var(--blue)]" onClick={() => setDetail(s)}>
                        View detail
                      </button>
                      <button type="button" className="text-[var(--red)]" onClick={() => setDeleting(s)}>
                        Delete
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
      {detail && <Detail s={detail} onClose={() => setDetail(null)} />}
      <ConfirmDialog
        open={deleting !== null}
        title="Delete this submission?"
        description={deleting ? `${deleting.title || deleting.slug} · ${deleting.verdict}. This can't be undone.` : ''}
        confirmLabel="Delete"
        cancelLabel="Cancel"
        danger
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          const s = deleting
          setDeleting(null)
          if (!s) return
          if (detail?.id === s.id) setDetail(null)
          void removeSubmission(s.id)
        }}
      />
    </PageShell>
  )
}
