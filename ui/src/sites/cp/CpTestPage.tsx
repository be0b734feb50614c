import { CheckCircle2, Lock } from 'lucide-react'
import { Link, useParams } from 'react-router'
import { useFrameParts } from '@/core/frameParts'
import { getCpTest, useCpProgress } from '@/sites'
import { formatLimit } from './clock'
import { NotFound } from './parts'

export default function CpTestPage() {
  const { testId = '' } = useParams()
  const { PageShell } = useFrameParts()
  const progress = useCpProgress()
  const test = getCpTest(testId)
  if (!test) return <NotFound text="That test doesn't exist." />
  return (
    <PageShell
      title={test.alias}
      subtitle={`${test.name} · pick a contest to begin.`}
      backTo="/cp"
      backLabel="All tests"
    >
      {test.contests.length === 0 ? (
        <p className="text-sm text-[var(--text-soft)]">No contests added to {test.name} yet.</p>
      ) : (
        <ol className="flex flex-col gap-2">
          {test.contests.map((contest, i) => {
            const started = progress.getStartedAt(test.id, contest.id) !== null
            const done = progress.isContestDone(test.id, contest.id)
            return (
              <li key={contest.id}>
                <Link
                  to={`/cp/${test.id}/${contest.id}`}
                  className="grid grid-cols-[2rem_minmax(0,1fr)_auto_auto_auto_auto] items-center gap-4 rounded-xl border border-[var(--line)] bg-[var(--surface)] px-4 py-3 text-sm hover:border-[var(--line-strong)]"
                >
                  <span className="text-[var(--text-soft)]">{i + 1}</span>
                  <span className="font-medium text-[var(--text-h)]">{contest.name}</span>
                  <span className="text-[var(--text-soft)]">{formatLimit(contest.timeLimitMins)}</span>
                  <span className="text-[var(--text-soft)]">{contest.problems.length} problems</span>
                  <span className="flex min-w-[7rem] items-center justify-end gap-2">
                    {started && !done && <span className="text-xs font-medium text-[var(--orange)]">in progress</span>}
                    {done ? (
                      <CheckCircle2 size={16} className="text-[var(--green)]" aria-label="Submitted" />
                    ) : (
                      <Lock size={15} className="text-[var(--text-soft)]" aria-hidden />
                    )}
                  </span>
                  <span className="min-w-[3rem] text-right text-[var(--text-soft)]">
                    {progress.solvedCountForContest(test.id, contest.id)}/{contest.problems.length}
                  </span>
                </Link>
              </li>
            )
          })}
        </ol>
      )}
    </PageShell>
  )
}
