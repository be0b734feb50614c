// The SQL answer panel of the exam: the practice runner over the question's seeded database, and one
// "Submit answer" that records the query and grades it in the background, against the reference
// query on this machine when the question has one, else through the grading service.

import { forwardRef, useImperativeHandle, useRef, useState } from 'react'
import { Send } from 'lucide-react'
import { now as clockNow } from '@/core/clock'
import { gradeSqlLocally, gradeSqlRemotely, hasSqlCode, SqlRunner } from '@/runner'
import type { PanelHandle, PanelProps } from './panelTypes'

export const SqlPanel = forwardRef<PanelHandle, PanelProps>(function SqlPanel(props, ref) {
  return <SqlPanelBody key={props.question.slug} {...props} ref={ref} />
})

const SqlPanelBody = forwardRef<PanelHandle, PanelProps>(function SqlPanelBody(props, ref) {
  const { question, section, locked, getCode, saveCode, recordRun, recordResult, onSubmitted, trackGrading } = props
  const slug = question.slug
  const [query, setQuery] = useState(() => getCode(slug, 'sql') ?? '')
  const [submitted, setSubmitted] = useState(false)
  const done = useRef(false)

  const submit = (): Promise<unknown> | null => {
    if (locked || done.current || !hasSqlCode(query)) return null
    done.current = true
    const answer = query
    saveCode(slug, 'sql', answer)
    setSubmitted(true)
    onSubmitted(slug)
    const grading = (async () => {
      try {
        const local = await gradeSqlLocally(question, answer)
        if (local) {
          recordResult(slug, {
            verdict: local.correct ? 'Accepted' : 'Wrong Answer',
            timeMs: clockNow(),
            aiScore: local.score,
            aiMethod: 'ai-sql',
            aiFeedback: local.feedback,
          })
          return
        }
        const remote = await gradeSqlRemotely(question, answer)
        recordResult(slug, {
          verdict: remote.verdict === 'correct' ? 'Accepted' : 'Wrong Answer',
          timeMs: clockNow(),
          aiScore: typeof remote.score === 'number' && Number.isFinite(remote.score) ? remote.score : 0,
          aiFeedback: remote.feedback,
          aiMatched: remote.matched_criteria,
          aiMissed: remote.missed_criteria,
        })
      } catch (error) {
        console.warn('[SqlExamRunner] grading unavailable — recorded ungraded:', error)
      }
    })()
    trackGrading(grading)
    return grading
  }

  useImperativeHandle(ref, () => ({ submit, hasContent: () => hasSqlCode(query), kind: 'sql' as const, slug }))

  return (
    <div className="flex h-full min-h-0 flex-col gap-3" data-testid="sql-panel" inert={props.covered}>
      <div className="min-h-0 flex-1" inert={locked}>
        <SqlRunner
          question={question}
          section={section}
          onAttempt={() => recordRun(slug)}
          getCode={(s, lang) => getCode(s, lang)}
          saveCode={(s, lang, code) => {
            if (!locked && !done.current) saveCode(s, lang, code)
          }}
          onQueryChange={setQuery}
          disableRun={submitted || locked}
        />
      </div>
      {submitted ? (
        <p className="text-sm text-[var(--text-soft)]" role="status">
          Submitted. You&apos;ll see your score and feedback once you finish the OA — move on to the next question
          whenever you&apos;re ready.
        </p>
      ) : (
        <button
          type="button"
          className="flex items-center gap-1.5 self-start rounded-lg px-4 py-1.5 text-sm font-semibold text-white disabled:opacity-50"
          style={{ background: 'var(--blue-fill)' }}
          disabled={locked || !hasSqlCode(query)}
          onClick={() => submit()}
        >
          <Send size={14} /> Submit answer
        </button>
      )}
    </div>
  )
})
