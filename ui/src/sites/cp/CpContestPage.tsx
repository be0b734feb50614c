import {
  ArrowLeft,
  CheckCircle2,
  Circle,
  Clock,
  Loader2,
  Minus,
  Plus,
  RotateCcw,
  Send,
  Volume2,
  VolumeX,
} from 'lucide-react'
import { useState } from 'react'
import { Link, useParams } from 'react-router'
import ConfirmDialog from '@/core/components/ConfirmDialog'
import { FailureDetails } from '@/core/components/FailureDetails'
import { useFrameParts } from '@/core/frameParts'
import { inputClass, inputStyle, primaryButtonClass, primaryButtonStyle } from '@/core/theme'
import {
  acceptedSince,
  CODEFORCES_HOST,
  CPCONTEST_EMBED,
  CpProblemWorkspace,
  effectiveLimitMins,
  getCpContest,
  getCpTest,
  handleFromInput,
  isMuted,
  judgeFailure,
  MAX_LIMIT_MINS,
  parseProblemUrl,
  problemKey,
  setMuted,
  useCpProgress,
  windowLabel,
  type CpContest,
  type CpProgress,
  type CpTest,
  type JudgeFailure,
} from '@/sites'
import type { CpPageProps } from './account'
import { contestClock, formatClock, formatLimit, PULSE_BELOW_MS, remainingColor, useNow, useTimeUpAlarm } from './clock'
import { Card, NotFound } from './parts'

const PRESETS = [30, 60, 90]

/** The limit field's text on leaving it: the default unless a positive whole number, kept to 1–300. */
export function limitFromField(text: string, fallback: number): number {
  const n = Number(text.trim())
  if (text.trim() === '' || !Number.isInteger(n) || n <= 0) return fallback
  return Math.min(Math.max(n, 1), MAX_LIMIT_MINS)
}

export default function CpContestPage({ account }: CpPageProps) {
  const { testId = '', contestId = '' } = useParams()
  const test = getCpTest(testId)
  const contest = getCpContest(testId, contestId)
  const progress = useCpProgress()
  if (!test || !contest) return <NotFound text="That contest doesn't exist." />
  // the contest's own state starts afresh for every contest
  return (
    <Contest key={`${test.id}/${contest.id}`} test={test} contest={contest} progress={progress} account={account} />
  )
}

interface ContestProps extends CpPageProps {
  test: CpTest
  contest: CpContest
  progress: CpProgress
}

function Contest({ test, contest, progress, account }: ContestProps) {
  const { PageShell } = useFrameParts()
  const startedAt = progress.getStartedAt(test.id, contest.id)
  const done = progress.isContestDone(test.id, contest.id)
  const limitMins = effectiveLimitMins(progress.getCustomLimitMins(test.id, contest.id), contest.timeLimitMins)
  const [now, refreshNow] = useNow(startedAt !== null && !done)
  const clock = contestClock(limitMins, startedAt, now)
  useTimeUpAlarm(clock.up, done, startedAt)

  if (progress.loading) return <PageShell title={contest.name}>{null}</PageShell>
  if (startedAt === null)
    return (
      <PageShell
        title={contest.name}
        subtitle={`${test.alias} · ${test.name}`}
        backTo={`/cp/${test.id}`}
        backLabel={test.alias}
      >
        <BeforeStart
          contest={contest}
          onStart={(minutes) => {
            progress.startTimer(test.id, contest.id, minutes)
            refreshNow()
          }}
        />
      </PageShell>
    )
  return (
    <PageShell title={contest.name} subtitle={`${test.alias} · ${test.name}`} fluid fill immersive>
      <Running test={test} contest={contest} progress={progress} account={account} clock={clock} done={done} />
    </PageShell>
  )
}

function BeforeStart({ contest, onStart }: { contest: CpContest; onStart: (minutes: number) => void }) {
  const fallback = contest.timeLimitMins
  const [field, setField] = useState(String(fallback))
  const presets = [...new Set([...PRESETS, fallback])]
  const current = limitFromField(field, fallback)
  const step = (by: number) => setField(String(Math.min(Math.max(current + by, 1), MAX_LIMIT_MINS)))
  const empty = contest.problems.length === 0
  return (
    <Card className="flex max-w-2xl flex-col gap-5">
      <p className="text-sm text-[var(--text-soft)]">
        {contest.problems.length} problems · default {formatLimit(fallback)}
      </p>
      <div className="flex flex-col gap-2">
        <span className="text-sm font-medium text-[var(--text-h)]">Time limit</span>
        <div className="flex flex-wrap items-center gap-2">
          {presets.map((mins) => (
            <button
              key={mins}
              type="button"
              aria-pressed={current === mins}
              onClick={() => setField(String(mins))}
              className={`rounded-lg border px-3 py-1.5 text-sm ${current === mins ? 'border-[var(--blue)] text-[var(--blue)]' : 'border-[var(--line)] text-[var(--text-h)]'}`}
            >
              {mins === fallback ? 'Default' : `${mins}m`}
            </button>
          ))}
          <span className="mx-1 h-6 w-px bg-[var(--line)]" aria-hidden />
          <button
            type="button"
            title="-5 minutes"
            aria-label="-5 minutes"
            onClick={() => step(-5)}
            className="rounded-lg border border-[var(--line)] p-1.5"
          >
            <Minus size={14} />
          </button>
          <label className="flex items-center gap-1.5 text-sm text-[var(--text-soft)]">
            <input
              type="number"
              min={1}
              max={MAX_LIMIT_MINS}
              step={1}
              aria-label="Time limit in minutes"
              value={field}
              onChange={(e) => setField(e.target.value)}
              onBlur={() => setField(String(limitFromField(field, fallback)))}
              className={`${inputClass} w-20`}
              style={inputStyle}
            />
            min
          </label>
          <button
            type="button"
            title="+5 minutes"
            aria-label="+5 minutes"
            onClick={() => step(5)}
            className="rounded-lg border border-[var(--line)] p-1.5"
          >
            <Plus size={14} />
          </button>
        </div>
      </div>
      <p className="text-xs text-[var(--text-soft)]">
        The timer keeps running even if you close the app. Topics stay hidden throughout.
      </p>
      <div>
        <button
          type="button"
          className={primaryButtonClass}
          style={primaryButtonStyle}
          disabled={empty}
          onClick={() => onStart(limitFromField(field, fallback))}
        >
          Start test
        </button>
      </div>
    </Card>
  )
}

interface RunningProps extends ContestProps {
  clock: ReturnType<typeof contestClock>
  done: boolean
}

function Running({ test, contest, progress, account, clock, done }: RunningProps) {
  const [open, setOpen] = useState(0)
  const [handle, setHandle] = useState(account.codeforcesHandle)
  const [handleTouched, setHandleTouched] = useState(false)
  const [checking, setChecking] = useState(false)
  const [message, setMessage] = useState<JudgeFailure | null>(null)
  const [muted, setMutedState] = useState(isMuted)
  // Reset and Submit both end what the user has going, so each asks first.
  const [confirming, setConfirming] = useState<'reset' | 'submit' | null>(null)
  // the profile can arrive after the page: fill the field then, unless the user typed meanwhile
  const shownHandle = !handleTouched && handle === '' ? account.codeforcesHandle : handle

  const position = Math.min(open, Math.max(0, contest.problems.length - 1))
  const problem = contest.problems[position]
  const solvedHere = progress.isSolved(test.id, contest.id, position)
  const solvedCount = progress.solvedCountForContest(test.id, contest.id)
  const urgent = !done && !clock.up && clock.remainingMs <= PULSE_BELOW_MS
  const color = remainingColor(clock, done)

  const verify = async () => {
    const who = handleFromInput(shownHandle)
    if (!who) {
      setMessage({ message: 'Enter your handle first.', details: null })
      return
    }
    setChecking(true)
    setMessage(null)
    if (who !== account.codeforcesHandle) account.saveCodeforcesHandle(who).catch(() => undefined)
    try {
      const accepted = await acceptedSince(who, progress.getStartedAt(test.id, contest.id) ?? 0)
      const marked = progress.applyCfVerification(test.id, contest, (p) => {
        const ref = parseProblemUrl(p.url)
        return ref !== null && accepted.has(problemKey(ref.contestId, ref.index))
      })
      setMessage({ message: marked > 0 ? `+${marked} solved` : 'No new in-contest solves', details: null })
    } catch (e) {
      setMessage(judgeFailure(e, who))
    } finally {
      setChecking(false)
    }
  }

  const headerLeft = (
    <div className="flex flex-wrap items-center gap-2">
      <Link
        to={`/cp/${test.id}`}
        className="inline-flex items-center gap-1 text-sm text-[var(--text-soft)] hover:text-[var(--text-h)]"
      >
        <ArrowLeft size={14} aria-hidden /> Back to contests
      </Link>
      <span
        className="inline-flex items-center gap-1.5 rounded-lg border border-[var(--line)] px-2 py-1 font-mono text-sm font-semibold tabular-nums"
        style={{ color }}
        role="timer"
        aria-label="Time left"
      >
        <Clock size={14} aria-hidden className={urgent ? 'animate-pulse' : ''} />
        {done ? 'Submitted' : clock.up ? "Time's up" : formatClock(clock.remainingMs)}
      </span>
      <span className="text-xs text-[var(--text-soft)]">
        {solvedCount}/{contest.problems.length} solved
      </span>
      <nav className="flex items-center gap-1" aria-label="Problems">
        {contest.problems.map((_, i) => {
          const solved = progress.isSolved(test.id, contest.id, i)
          const attempted = progress.isAttempted(test.id, contest.id, i)
          const border = solved
            ? 'var(--green)'
            : attempted
              ? '#eab308'
              : i === position
                ? 'var(--blue)'
                : 'var(--line)'
          return (
            <button
              key={i}
              type="button"
              title={`Problem ${i + 1}${solved ? ' · solved' : attempted ? ' · attempted' : ''}`}
              aria-current={i === position}
              onClick={() => setOpen(i)}
              className={`rounded-md border-2 px-2 py-0.5 text-xs font-semibold ${i === position ? 'bg-[color-mix(in_srgb,var(--blue)_14%,transparent)] text-[var(--text-h)]' : 'text-[var(--text-soft)]'}`}
              style={{ borderColor: border }}
            >
              Q{i + 1}
            </button>
          )
        })}
      </nav>
      <span className="text-sm font-medium text-[var(--text-h)]">Problem {position + 1}</span>
      <input
        className={`${inputClass} !w-36 !py-1`}
        style={inputStyle}
        placeholder="CF handle"
        aria-label="CF handle"
        title="Your Codeforces handle (for example tourist); used to verify accepted solves."
        value={shownHandle}
        onChange={(e) => {
          const text = e.target.value
          setHandleTouched(true)
          setHandle(text.includes(CODEFORCES_HOST) ? handleFromInput(text) : text)
        }}
      />
      <button
        type="button"
        onClick={() => void verify()}
        disabled={checking}
        title="Read your public accepted submissions and tick off any that match this contest."
        className="inline-flex items-center gap-1.5 rounded-lg border border-[var(--line)] px-2.5 py-1 text-xs font-medium text-[var(--text-h)]"
      >
        {checking && <Loader2 size={13} className="animate-spin" aria-hidden />}
        Verify
      </button>
      {message && (
        <div role="status" className="text-xs text-[var(--text-soft)]">
          {message.message}
          <FailureDetails details={message.details} />
        </div>
      )}
    </div>
  )

  const headerRight = (
    <div className="flex items-center gap-1.5">
      <button
        type="button"
        aria-pressed={solvedHere}
        title={solvedHere ? 'Mark as unsolved' : 'Manually mark this problem solved'}
        onClick={() => progress.toggleSolved(test.id, contest.id, position)}
        className={`inline-flex items-center gap-1.5 rounded-lg border px-2.5 py-1 text-xs font-medium ${solvedHere ? 'border-[var(--green)] text-[var(--green)]' : 'border-[var(--line)] text-[var(--text-h)]'}`}
      >
        {solvedHere ? <CheckCircle2 size={14} aria-hidden /> : <Circle size={14} aria-hidden />}
        {solvedHere ? 'Solved' : 'Mark solved'}
      </button>
      {!done && (
        <button
          type="button"
          onClick={() => setConfirming('submit')}
          className="inline-flex items-center gap-1 rounded-lg border border-[var(--line)] px-2.5 py-1 text-xs font-medium text-[var(--text-h)]"
        >
          <Send size={13} aria-hidden /> Submit
        </button>
      )}
      <button
        type="button"
        title={muted ? "Unmute time's-up alert" : "Mute time's-up alert"}
        aria-label={muted ? "Unmute time's-up alert" : "Mute time's-up alert"}
        onClick={() => {
          setMuted(!muted)
          setMutedState(!muted)
        }}
        className="rounded-lg border border-[var(--line)] p-1.5 text-[var(--text-soft)]"
      >
        {muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
      </button>
      <button
        type="button"
        title="Reset the contest timer"
        aria-label="Reset the contest timer"
        onClick={() => setConfirming('reset')}
        className="rounded-lg border border-[var(--line)] p-1.5 text-[var(--text-soft)]"
      >
        <RotateCcw size={14} />
      </button>
    </div>
  )

  return (
    <>
      {problem && (
        <CpProblemWorkspace
          slug={`cpcontest-${test.id}-${contest.id}-q${position + 1}`}
          section="cp"
          title={`Problem ${position + 1}`}
          problemUrl={problem.url}
          embedLabel={windowLabel(CPCONTEST_EMBED, `${test.id}-${contest.id}-${position}`)}
          anonymous
          dockKey="quarn.cpcontest.dock"
          splitKeyPrefix="quarn.cpcontest.split"
          headerLeft={headerLeft}
          headerRight={headerRight}
          overlayActive={confirming !== null}
          showRunnerTimer={false}
          onAttempt={() => {
            if (!progress.isSolved(test.id, contest.id, position)) progress.markAttempted(test.id, contest.id, position)
          }}
        />
      )}
      <ConfirmDialog
        open={confirming === 'reset'}
        danger
        title="Reset the timer?"
        description={`The countdown starts over from ${formatClock(clock.totalMs)}. Solved problems stay checked off.`}
        confirmLabel="Reset timer"
        onConfirm={() => {
          setConfirming(null)
          progress.resetTimer(test.id, contest.id)
        }}
        onCancel={() => setConfirming(null)}
      />
      <ConfirmDialog
        open={confirming === 'submit'}
        danger
        title="Submit the contest?"
        description="This ends the whole contest and stops the clock. Solved problems stay checked off."
        confirmLabel="Submit"
        onConfirm={() => {
          setConfirming(null)
          progress.submitContest(test.id, contest.id)
        }}
        onCancel={() => setConfirming(null)}
      />
    </>
  )
}
