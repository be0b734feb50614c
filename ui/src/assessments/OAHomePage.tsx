// The assessment simulator's home: attempts in progress with their live remaining time, the
// quick-start presets, the saved OAs, and the finished attempts with their scores.

import { useEffect, useRef, useState } from 'react'
import { Link, useNavigate } from 'react-router'
import { LoaderCircle, Play, Plus, Trash2 } from 'lucide-react'
import { now as clockNow } from '@/core/clock'
import ConfirmDialog from '@/core/components/ConfirmDialog'
import { useFrameParts } from '@/core/frameParts'
import { PRESETS, presetSections, selectQuestions, STANDARD_MODE, type OAPreset } from './oaEngine'
import { remainingOf } from './attemptModel'
import { subscribeClock, useAttemptActions, useAttemptsList, type ListedAttempt } from './useOAAttempt'
import {
  getSectionEntries,
  useOATemplates,
  useSectionBank,
  useTemplateActions,
  type ListedTemplate,
} from './useOATemplates'
import { readableTone } from '@/core/tone'

/** H:MM:SS from an hour on, else M:SS. */
export function formatRemaining(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000))
  const h = Math.floor(total / 3600)
  const m = Math.floor((total % 3600) / 60)
  const s = String(total % 60).padStart(2, '0')
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`
}

/** Slugs solved in the five newest finished attempts. */
export function recentlySolved(finished: ListedAttempt[]): Set<string> {
  const newest = [...finished]
    .sort((a, b) => (b.finishedAtMs ?? b.createdAtMs ?? 0) - (a.finishedAtMs ?? a.createdAtMs ?? 0))
    .slice(0, 5)
  const solved = new Set<string>()
  for (const attempt of newest)
    for (const [slug, state] of Object.entries(attempt.perProblem ?? {})) if (state?.solved) solved.add(slug)
  return solved
}

function useNow(): number {
  const [now, setNow] = useState(clockNow)
  useEffect(() => subscribeClock(setNow), [])
  return now
}

function remainingOfListed(attempt: ListedAttempt, now: number): number {
  const startedAtMs = attempt.startedAtMs ?? null
  const durationMs = attempt.durationMs ?? 0
  const elapsed = startedAtMs === null ? 0 : Math.max(0, now - startedAtMs)
  return remainingOf({ durationMs, startedAtMs, forfeitedMs: attempt.forfeitedMs ?? 0 }, elapsed)
}

function RemainingTime({ attempt }: { attempt: ListedAttempt }) {
  const now = useNow()
  const ms = remainingOfListed(attempt, now)
  return (
    <span
      data-testid="oa-remaining"
      className="font-mono text-lg font-semibold tabular-nums"
      style={{ color: ms < 60_000 ? 'var(--red)' : 'var(--ink)' }}
    >
      {formatRemaining(ms)}
    </span>
  )
}

const cardStyle = { background: 'var(--surface)', borderColor: 'var(--line)' }

function SectionTitle({ children, action }: { children: string; action?: React.ReactNode }) {
  return (
    <div className="mb-3 flex items-center justify-between gap-3">
      <h2 className="text-base font-semibold" style={{ color: 'var(--heading)' }}>
        {children}
      </h2>
      {action}
    </div>
  )
}

function IconButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      className="rounded-md p-1.5 hover:bg-[var(--surface-2)]"
      style={{ color: 'var(--text-soft)' }}
      onClick={(e) => {
        e.preventDefault()
        e.stopPropagation()
        onClick()
      }}
    >
      <Trash2 size={15} />
    </button>
  )
}

type PendingDelete = { kind: 'live'; id: string } | { kind: 'past'; id: string } | null

const CONFIRM_TITLES = {
  live: 'Abandon & delete this attempt?',
  past: 'Delete this attempt?',
} as const

export default function OAHomePage() {
  const { PageShell } = useFrameParts()
  const navigate = useNavigate()
  const { attempts, inProgress, finished, loading, reload, refresh } = useAttemptsList()
  const { templates } = useOATemplates()
  const { createAttempt, deleteAttempt } = useAttemptActions()
  const { deleteTemplate } = useTemplateActions()
  const [launching, setLaunching] = useState<string | null>(null)
  const launchingRef = useRef(false)
  const [pendingDelete, setPendingDelete] = useState<PendingDelete>(null)
  // the presets draw from these two caches, so they start loading at once
  useSectionBank('dsa')
  useSectionBank('dsa-technical')

  async function launch(key: string, run: () => Promise<string | null>, tag: string) {
    if (launchingRef.current) return
    launchingRef.current = true
    setLaunching(key)
    try {
      const id = await run()
      if (id === null) return
      // The exam page may take a while to load, and the router keeps this page on screen until it
      // has (or keeps it for good when the user goes back to it meanwhile): the list shows the new
      // attempt either way.
      refresh()
      void navigate(`/oa/${id}`)
    } catch (e) {
      console.error(tag, e)
    } finally {
      launchingRef.current = false
      setLaunching(null)
    }
  }

  const launchPreset = (preset: OAPreset) =>
    launch(
      preset.key,
      async () => {
        const pool = presetSections(preset).flatMap((section) => getSectionEntries(section))
        const { questions } = selectQuestions({
          pool,
          count: preset.questions,
          mode: STANDARD_MODE,
          preset,
          avoidSlugs: recentlySolved(finished),
          reserveCount: 0,
        })
        if (questions.length === 0) return null
        return createAttempt({
          title: preset.label,
          mode: 'standard',
          durationMins: preset.minutes,
          questions,
          presetKey: preset.key,
        })
      },
      '[OAHome] preset launch failed:',
    )

  const launchTemplate = (template: ListedTemplate) =>
    launch(
      `template:${template.id}`,
      () =>
        createAttempt({
          title: template.title,
          mode: template.mode ?? 'standard',
          durationMins: template.durationMins ?? 90,
          questions: template.questions ?? [],
          reserve: (template as { reserve?: ListedTemplate['questions'] }).reserve ?? [],
          timing: template.timing,
          marking: template.marking,
          templateId: template.id,
          presetKey: (template as { presetKey?: string | null }).presetKey ?? null,
          proctoring: template.proctoring ?? null,
        }),
      '[OAHome] template launch failed:',
    )

  async function confirmDelete() {
    const target = pendingDelete
    setPendingDelete(null)
    if (!target) return
    try {
      await deleteAttempt(target.id)
      await reload()
    } catch (e) {
      console.error('[OAHome] delete attempt failed:', e)
    }
  }

  // A saved OA goes at once: it is a template, and nothing of an attempt goes with it.
  async function removeTemplate(id: string) {
    try {
      await deleteTemplate(id)
    } catch (e) {
      console.error('[OAHome] delete template failed:', e)
    }
  }

  return (
    <PageShell title="OA Simulator">
      <div className="flex flex-col gap-8">
        {inProgress.length > 0 && (
          <section data-testid="oa-resume">
            <SectionTitle>Resume in progress</SectionTitle>
            <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
              {inProgress.map((a) => (
                <Link
                  key={a.id}
                  to={`/oa/${a.id}`}
                  data-testid="oa-live-card"
                  className="flex flex-col gap-2 rounded-xl border p-4 transition hover:shadow-md"
                  style={cardStyle}
                >
                  <div className="flex items-center justify-between gap-2">
                    <span className="truncate font-semibold" style={{ color: 'var(--ink)' }}>
                      {a.title ?? 'Untitled OA'}
                    </span>
                    <span className="flex items-center gap-1">
                      <span
                        className="rounded-full px-2 py-0.5 text-[10px] font-bold tracking-wide text-white"
                        style={{ background: 'var(--red-fill)' }}
                      >
                        LIVE
                      </span>
                      <IconButton
                        label="Abandon & delete this attempt"
                        onClick={() => setPendingDelete({ kind: 'live', id: a.id })}
                      />
                    </span>
                  </div>
                  <RemainingTime attempt={a} />
                  <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
                    {(a.questions ?? []).length} problems · tap to resume
                  </span>
                </Link>
              ))}
            </div>
          </section>
        )}

        <section data-testid="oa-quick-start">
          <SectionTitle
            action={
              <Link
                to="/oa/new"
                className="flex items-center gap-1 rounded-lg px-3 py-1.5 text-sm font-semibold text-white"
                style={{ background: 'var(--blue-fill)' }}
              >
                <Plus size={15} /> Create custom OA
              </Link>
            }
          >
            Quick start
          </SectionTitle>
          <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
            {PRESETS.map((p) => (
              <button
                key={p.key}
                type="button"
                data-testid={`oa-preset-${p.key}`}
                disabled={launching !== null}
                onClick={() => void launchPreset(p)}
                className="flex items-center justify-between gap-3 rounded-xl border p-4 text-left transition enabled:hover:shadow-md disabled:opacity-60"
                style={{
                  borderColor: `color-mix(in srgb, ${p.accent} 35%, var(--line))`,
                  background: `color-mix(in srgb, ${p.accent} 9%, var(--surface))`,
                }}
              >
                <span className="flex flex-col gap-1">
                  <span className="font-semibold" style={{ color: readableTone(p.accent) }}>
                    {p.label}
                  </span>
                  <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
                    {p.questions} problems · {p.minutes}m
                  </span>
                </span>
                {launching === p.key ? (
                  <LoaderCircle size={18} className="animate-spin" style={{ color: p.accent }} />
                ) : (
                  <Play size={16} style={{ color: p.accent }} />
                )}
              </button>
            ))}
          </div>
        </section>

        {templates.length > 0 && (
          <section data-testid="oa-templates">
            <SectionTitle>My saved OAs</SectionTitle>
            <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
              {templates.map((t) => (
                <div
                  key={t.id}
                  data-testid="oa-template-card"
                  className="flex flex-col gap-2 rounded-xl border p-4"
                  style={cardStyle}
                >
                  <div className="flex items-center justify-between gap-2">
                    <span className="truncate font-semibold" style={{ color: 'var(--ink)' }}>
                      {t.title ?? 'Untitled OA'}
                    </span>
                    <IconButton label="Delete" onClick={() => void removeTemplate(t.id)} />
                  </div>
                  <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
                    {(t.questions ?? []).length} problems · {t.durationMins ?? 90}m
                  </span>
                  <button
                    type="button"
                    disabled={launching !== null}
                    onClick={() => void launchTemplate(t)}
                    className="mt-1 flex w-fit items-center gap-1 rounded-lg px-3 py-1.5 text-sm font-semibold text-white disabled:opacity-60"
                    style={{ background: 'var(--blue-fill)' }}
                  >
                    {launching === `template:${t.id}` ? (
                      <LoaderCircle size={14} className="animate-spin" />
                    ) : (
                      <Play size={14} />
                    )}{' '}
                    Start
                  </button>
                </div>
              ))}
            </div>
          </section>
        )}

        <section data-testid="oa-past">
          <SectionTitle>Past attempts</SectionTitle>
          {loading && attempts.length === 0 ? (
            <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
              Loading…
            </p>
          ) : finished.length === 0 ? (
            <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
              No finished OAs yet. Launch one above to see analytics here.
            </p>
          ) : (
            <div className="flex flex-col divide-y rounded-xl border" style={cardStyle}>
              {finished.map((a) => {
                const result = a.result as { solvedCount?: number; questionCount?: number; scorePct?: number } | null
                return (
                  <Link
                    key={a.id}
                    to={`/oa/${a.id}/result`}
                    data-testid="oa-past-row"
                    className="flex items-center justify-between gap-3 px-4 py-3 hover:bg-[var(--surface-2)]"
                    style={{ borderColor: 'var(--line)' }}
                  >
                    <span className="flex min-w-0 flex-col">
                      <span className="truncate font-medium" style={{ color: 'var(--ink)' }}>
                        {a.title ?? 'Untitled OA'}
                      </span>
                      <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
                        {result && typeof result.solvedCount === 'number'
                          ? `${result.solvedCount}/${result.questionCount ?? 0} solved`
                          : 'Finished'}
                        {a.status === 'expired' && ' · auto-submitted'}
                      </span>
                    </span>
                    <span className="flex items-center gap-2">
                      {result && typeof result.scorePct === 'number' && (
                        <span className="font-semibold tabular-nums" style={{ color: 'var(--ink)' }}>
                          {result.scorePct}%
                        </span>
                      )}
                      <IconButton
                        label="Delete this attempt"
                        onClick={() => setPendingDelete({ kind: 'past', id: a.id })}
                      />
                    </span>
                  </Link>
                )
              })}
            </div>
          )}
        </section>
      </div>
      <ConfirmDialog
        open={pendingDelete !== null}
        title={pendingDelete ? CONFIRM_TITLES[pendingDelete.kind] : ''}
        confirmLabel="Delete"
        cancelLabel="Cancel"
        danger
        onConfirm={() => void confirmDelete()}
        onCancel={() => setPendingDelete(null)}
      />
    </PageShell>
  )
}
