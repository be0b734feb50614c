// The question navigator: numbered buttons, grouped by section when the exam has several.

import { Wrench } from 'lucide-react'
import type { PerProblemState, QuestionEntry } from '@/assessments/useOAAttempt'
import { isAttempted, navButton, sectionOf, sectionsOf, shortSectionLabel, type NavState } from './examFlow'

export interface ExamNavigatorProps {
  nav: NavState
  perProblem: Record<string, PerProblemState>
  onJump(slug: string): void
  /** Offered while the open question is a LeetCode one. */
  tools: { open: boolean; toggle(): void } | null
}

export function ExamNavigator({ nav, perProblem, onJump, tools }: ExamNavigatorProps) {
  // groups only for an exam timed by sections, when it has more than one
  const sections = sectionsOf(nav)
  const grouped = nav.sectionOrder.length > 1
  const currentSection = sectionOf(nav.questions.find((q) => q.slug === nav.currentSlug))
  const groups: { section: string | null; items: { q: QuestionEntry; n: number }[] }[] = grouped
    ? sections.map((section) => ({ section, items: [] }))
    : [{ section: null, items: [] }]
  nav.questions.forEach((q, i) => {
    const group = grouped ? groups.find((g) => g.section === sectionOf(q)) : groups[0]
    ;(group ?? groups[groups.length - 1]).items.push({ q, n: i + 1 })
  })
  return (
    <nav
      className="flex flex-wrap items-center gap-3 border-b px-4 py-2"
      style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}
      aria-label="Questions"
    >
      {groups
        .filter((g) => g.items.length > 0)
        .map((g) => {
          const dimmed =
            g.section !== null &&
            (nav.completedSections.includes(g.section) || (nav.flags.oneWay && g.section !== currentSection))
          return (
            <div
              key={g.section ?? 'all'}
              className="flex items-center gap-1"
              style={{ opacity: dimmed ? 0.45 : 1 }}
              data-testid={g.section ? `nav-group-${g.section}` : 'nav-group'}
            >
              {g.section !== null && (
                <span className="mr-1 text-xs font-semibold" style={{ color: 'var(--text-soft)' }}>
                  {shortSectionLabel(g.section)}
                </span>
              )}
              {g.items.map(({ q, n }) => {
                const { disabled, tooltip } = navButton(nav, q)
                const current = q.slug === nav.currentSlug
                const attempted = isAttempted(perProblem[q.slug])
                return (
                  <button
                    key={q.slug}
                    type="button"
                    title={tooltip}
                    aria-label={`Question ${n}`}
                    aria-current={current ? 'true' : undefined}
                    disabled={disabled}
                    onClick={() => onJump(q.slug)}
                    className="h-7 min-w-7 rounded-md border px-2 text-xs font-semibold disabled:cursor-not-allowed disabled:opacity-50"
                    style={{
                      borderColor: current ? 'var(--blue)' : 'var(--line)',
                      background: current
                        ? 'var(--blue)'
                        : attempted
                          ? 'color-mix(in srgb, var(--green) 22%, var(--surface))'
                          : 'var(--surface)',
                      color: current ? 'white' : 'var(--ink)',
                    }}
                  >
                    {n}
                  </button>
                )
              })}
            </div>
          )
        })}
      {tools && (
        <button
          type="button"
          className="ml-auto flex items-center gap-1 rounded-md border px-2 py-1 text-xs"
          style={{ borderColor: 'var(--line)', color: 'var(--ink)', background: 'var(--surface)' }}
          aria-pressed={tools.open}
          onClick={tools.toggle}
          title={tools.open ? 'Hide LeetCode tools' : 'Show LeetCode tools'}
        >
          <Wrench size={14} /> Tools
        </button>
      )}
    </nav>
  )
}
