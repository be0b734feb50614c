// The builder's four-step guide, shown until dismissed (remembered on this device) and brought
// back by "How does this work?".

import { useState } from 'react'
import { CircleHelp } from 'lucide-react'
import { readLocal, writeLocal } from '@/core/storage'
import { panel, soft } from './builderParts'

export const GUIDE_KEY = 'quarn:oa-builder:guide-dismissed'

function Guide({ onDismiss }: { onDismiss: () => void }) {
  const steps = [
    ['Pick a section', 'Browse DSA, Codeforces, CS, Aptitude or SQL. One OA can mix them.'],
    ['Add questions', 'Tick problems from the bank. Auto-fill builds a balanced set for you.'],
    ['Set the rules', 'Choose duration, timers, marking and proctoring in the right panel.'],
    ['Start', 'Launch right away. Save it as a template to reuse later.'],
  ]
  return (
    <section data-testid="oa-guide" className="rounded-xl border p-4" style={panel}>
      <div className="mb-3 flex items-center justify-between">
        <h2 className="font-semibold" style={{ color: 'var(--heading)' }}>
          Build your OA in four steps
        </h2>
        <button
          type="button"
          onClick={onDismiss}
          className="rounded-lg px-3 py-1 text-sm font-semibold text-white"
          style={{ background: 'var(--blue-fill)' }}
        >
          Got it
        </button>
      </div>
      <ol className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
        {steps.map(([title, text], i) => (
          <li key={title} className="flex flex-col gap-1">
            <span className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
              {i + 1}. {title}
            </span>
            <span className="text-xs" style={soft}>
              {text}
            </span>
          </li>
        ))}
      </ol>
    </section>
  )
}

export function BuilderGuide() {
  const [guide, setGuide] = useState(() => readLocal(GUIDE_KEY) !== '1')
  return guide ? (
    <Guide
      onDismiss={() => {
        writeLocal(GUIDE_KEY, '1')
        setGuide(false)
      }}
    />
  ) : (
    <button
      type="button"
      className="flex w-fit items-center gap-1 text-xs"
      style={soft}
      onClick={() => {
        try {
          window.localStorage.removeItem(GUIDE_KEY)
        } catch {
          // nothing stored to remove
        }
        setGuide(true)
      }}
    >
      <CircleHelp size={13} /> How does this work?
    </button>
  )
}
