import { useRef, useState } from 'react'
import type { McqBlock } from '@/content'
import { correctIndexOf } from './answers'
import { OptionList, PanelFrame, PanelHeading, PRIMARY_BUTTON, QUIET_BUTTON } from './parts'

export function ChoicePanel({
  mcq,
  onCorrect,
  onAttempt,
}: {
  mcq: McqBlock
  onCorrect?: () => void
  onAttempt?: () => void
}) {
  const [chosen, setChosen] = useState<number | null>(null)
  const [result, setResult] = useState<boolean | null>(null)
  const correct = correctIndexOf(mcq)
  // set in the click itself, so a double click reports one attempt
  const submitted = useRef(false)

  const submit = () => {
    if (chosen === null || submitted.current) return
    submitted.current = true
    const right = chosen === correct
    setResult(right)
    // solved before attempted, so only one status is written for a right answer
    if (right) onCorrect?.()
    onAttempt?.()
  }

  return (
    <PanelFrame label="Your answer">
      <PanelHeading title="Choose the correct answer" />
      <OptionList
        options={mcq.options}
        letters={5}
        chosen={chosen}
        submitted={result !== null}
        correct={correct}
        onChoose={setChosen}
      />
      {result === null ? (
        <button type="button" className={`${PRIMARY_BUTTON} self-start`} disabled={chosen === null} onClick={submit}>
          Submit Answer
        </button>
      ) : (
        <div className="flex items-center gap-3">
          <p role="status" className="text-sm font-semibold" style={{ color: result ? 'var(--green)' : 'var(--red)' }}>
            {result ? 'Correct!' : 'Wrong answer'}
          </p>
          <button
            type="button"
            className={QUIET_BUTTON}
            onClick={() => {
              submitted.current = false
              setChosen(null)
              setResult(null)
            }}
          >
            Try again
          </button>
        </div>
      )}
    </PanelFrame>
  )
}
