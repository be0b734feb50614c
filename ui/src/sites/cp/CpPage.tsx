import { Link } from 'react-router'
import { useFrameParts } from '@/core/frameParts'
import { CP_TESTS, useCpProgress } from '@/sites'
import { Bar, Card, percentOf } from './parts'

export default function CpPage() {
  const { PageShell } = useFrameParts()
  const progress = useCpProgress()
  return (
    <PageShell title="CP Contests">
      <div className="flex flex-col gap-5">
        <Card className="flex flex-col gap-3">
          <div className="flex items-baseline justify-between gap-3">
            <span className="text-sm font-medium text-[var(--text-soft)]">Problems solved</span>
            <span className="text-lg font-semibold text-[var(--text-h)]">
              {progress.cpSolved} / {progress.cpTotal}
            </span>
          </div>
          <Bar percent={percentOf(progress.cpSolved, progress.cpTotal)} label="Problems solved" />
        </Card>
        <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-3">
          {CP_TESTS.map((test) => {
            const problems = test.contests.reduce((n, c) => n + c.problems.length, 0)
            const solved = progress.solvedCountForTest(test.id)
            const percent = percentOf(solved, problems)
            return (
              <Link
                key={test.id}
                to={`/cp/${test.id}`}
                className="flex flex-col gap-2 rounded-2xl border border-[var(--line)] bg-[var(--surface)] p-5 transition-colors hover:border-[var(--line-strong)]"
              >
                <span className="text-lg font-semibold" style={{ color: test.accent }}>
                  {test.name}
                </span>
                <span className="text-sm text-[var(--text-h)]">{test.alias}</span>
                <span className="text-xs text-[var(--text-soft)]">
                  {problems > 0 ? `${test.contests.length} contests · ${problems} problems` : 'Not added yet'}
                </span>
                <span className="text-xs text-[var(--text-soft)]">
                  {solved} / {problems} solved
                </span>
                <Bar percent={percent} color={test.accent} label={`${test.name} solved`} />
              </Link>
            )
          })}
        </div>
      </div>
    </PageShell>
  )
}
