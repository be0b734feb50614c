// The statement beside the answer panel: title, difficulty, what kind of answer is graded how, the
// limits of a coding question and the statement text, which the integrity monitor guards against
// copying.

import { difficultyColor, MarkdownView, type Question } from '@/content'
import { limitsLabel } from '@/runner'
import type { PanelKind } from './panelTypes'

function badgeOf(kind: PanelKind, question: Question): string | null {
  if (kind === 'sql') return 'SQL · auto-graded'
  if (kind !== 'concept') return null
  return question.mcq || question.numeric ? 'Theory · auto-graded' : 'Theory · self-assessed'
}

export function StatementPanel({ question, kind }: { question: Question; kind: PanelKind }) {
  const badge = badgeOf(kind, question)
  const limits = badge === null ? limitsLabel(question.timeLimitMs, question.memoryLimitMb) : null
  return (
    <div className="h-full overflow-auto px-5 py-4" style={{ background: 'var(--surface)' }}>
      <h2 className="text-lg font-semibold" style={{ color: 'var(--ink)' }}>
        {question.title}
      </h2>
      <p className="mt-1 flex flex-wrap items-center gap-2 text-xs">
        <span className="font-semibold" style={{ color: difficultyColor(question.difficulty) }}>
          {question.difficulty}
        </span>
        {badge !== null && (
          <>
            <span style={{ color: 'var(--text-soft)' }}>{question.topic}</span>
            <span
              className="rounded-full border px-2 py-0.5 font-medium"
              style={{ borderColor: 'var(--line)', color: 'var(--text-soft)' }}
            >
              {badge}
            </span>
          </>
        )}
        {limits && (
          <span className="flex gap-3" style={{ color: 'var(--text-soft)' }}>
            <span>Time Limit: {limits.timeLabel}</span>
            <span>Memory Limit: {limits.memoryLabel}</span>
          </span>
        )}
      </p>
      <div className="mt-4" data-oa-nocopy="">
        {question.statement ? (
          question.section === 'aptitude' ? (
            <MarkdownView docClass="qs-statement" enhanceLabels>
              {question.statement}
            </MarkdownView>
          ) : (
            <MarkdownView>{question.statement}</MarkdownView>
          )
        ) : (
          <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
            No statement.
          </p>
        )}
      </div>
    </div>
  )
}
