// "Create an OA": pick questions from the banks (or auto-fill a balanced set), set duration, timers,
// marking, integrity policy and camera, and start at once, optionally saving a reusable template.
// The page holds the builder's state and wires the picker, the cart and the settings to it.

import { useEffect, useReducer, useRef, useState } from 'react'
import { useNavigate } from 'react-router'
import { useFrameParts } from '@/core/frameParts'
import { useMediaQuery } from '@/core/mediaQuery'
import {
  addPicks,
  builderReducer,
  buildTemplate,
  calculatedDuration,
  initialBuilder,
  launchRequest,
  withoutConflicts,
} from './builderModel'
import { DURATION_BOUNDS, isValidDuration, selectQuestions, STANDARD_MODE } from './oaEngine'
import { useAttemptActions } from './useOAAttempt'
import { useTemplateActions } from './useOATemplates'
import { useBuilderPool } from './useBuilderPool'
import { BuilderGuide } from './BuilderGuide'
import { BuilderPicker } from './BuilderPicker'
import { BuilderCart } from './BuilderCart'
import { BuilderSettings } from './BuilderSettings'

export default function OABuilderPage() {
  const { PageShell } = useFrameParts()
  // the frame's right panel shows from 1280 px; below that the cart and settings stand in the page
  const wide = useMediaQuery('(min-width: 1280px)')
  const navigate = useNavigate()
  const { createAttempt } = useAttemptActions()
  const { createTemplate } = useTemplateActions()
  const [state, dispatch] = useReducer(builderReducer, undefined, initialBuilder)
  const { picks, form } = state
  const pool = useBuilderPool(state)
  const { current, all, filtered } = pool
  const [added, setAdded] = useState<number | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [starting, setStarting] = useState(false)
  const addedTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => void (addedTimer.current && clearTimeout(addedTimer.current)), [])

  const calculated = calculatedDuration(form, picks)

  // the timers decide the duration outside "Whole OA"
  useEffect(() => {
    if (calculated !== null) dispatch({ type: 'calculated-duration', minutes: calculated })
  }, [calculated])

  function quickGenerate(n: number) {
    const pool = filtered.length > 0 ? filtered : all
    const { questions } = selectQuestions({
      pool,
      count: n,
      mode: STANDARD_MODE,
      avoidSlugs: picks.filter((p) => p.item.section === current.section).map((p) => p.item.slug),
    })
    const before = withoutConflicts(picks, current.section)
    const count = addPicks(before, questions).length - before.length
    dispatch({ type: 'add-picks', section: current.section, items: questions })
    setAdded(count)
    if (addedTimer.current) clearTimeout(addedTimer.current)
    addedTimer.current = setTimeout(() => setAdded(null), 1800)
  }

  async function start() {
    if (starting) return
    setError(null)
    if (picks.length === 0) {
      setError('Pick at least one problem (or use Auto-fill).')
      return
    }
    if (!isValidDuration(Number(form.duration))) {
      setError(`Enter a duration between ${DURATION_BOUNDS.min} and ${DURATION_BOUNDS.max} minutes.`)
      return
    }
    setStarting(true)
    try {
      const template = buildTemplate(form, picks)
      const templateId = form.saveTemplate ? await createTemplate(template) : null
      const id = await createAttempt(launchRequest(template, templateId))
      void navigate(`/oa/${id}`, { replace: true })
    } catch (e) {
      console.error('[OABuilder] start failed:', e)
      setError(e instanceof Error && e.message ? e.message : 'Could not start the OA.')
      setStarting(false)
    }
  }

  const cart = <BuilderCart state={state} dispatch={dispatch} onGenerate={quickGenerate} />
  const settings = (
    <BuilderSettings state={state} dispatch={dispatch} error={error} starting={starting} onStart={() => void start()} />
  )

  return (
    <PageShell
      title="Create an OA"
      backTo="/oa"
      backLabel="OA Simulator"
      rightPanel={
        wide ? (
          <div className="flex flex-col gap-4">
            {cart}
            {settings}
          </div>
        ) : undefined
      }
    >
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-[minmax(0,1fr)_18rem] lg:items-start xl:block">
        <div className="flex min-w-0 flex-col gap-4">
          <BuilderGuide />

          <BuilderPicker state={state} dispatch={dispatch} pool={pool} added={added} onGenerate={quickGenerate} />
        </div>
        {!wide && (
          <div className="flex flex-col gap-4 lg:sticky lg:top-4 lg:max-h-[calc(100vh-2rem)] lg:overflow-y-auto">
            {cart}
            {settings}
          </div>
        )}
      </div>
    </PageShell>
  )
}
