import { act, fireEvent, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { ConceptPanel } from './ConceptPanel'
import { attemptSpies, mountPanel, question } from './panelTestKit'

const choice = question({ slug: 'tcp', mcq: { options: ['UDP', 'TCP', 'ICMP'], answer: 1 } })
const latency = question({ slug: 'lat', numeric: { value: 1000, tolerance: 0, unit: 'ms', aliases: [] } })
const essay = question({ slug: 'acid', solution: 'Atomicity, **consistency**, isolation, durability.' })

describe('multiple choice and numeric answers', () => {
  it.each([
    [
      'the right option',
      choice,
      () => fireEvent.click(screen.getByRole('radio', { name: /B\.\s*TCP/ })),
      'Accepted',
      100,
      'mcq',
    ],
    [
      'a wrong option',
      choice,
      () => fireEvent.click(screen.getByRole('radio', { name: /A\.\s*UDP/ })),
      'Wrong Answer',
      0,
      'mcq',
    ],
    [
      'a number written with a comma',
      latency,
      () => fireEvent.change(screen.getByLabelText('Your numeric answer'), { target: { value: '1,000' } }),
      'Accepted',
      100,
      'numeric',
    ],
  ])('grades %s once, on this machine', async (_, q, answer, verdict, score, method) => {
    const spies = attemptSpies()
    const view = mountPanel(ConceptPanel, q, spies)
    expect(screen.getByRole('heading', { name: /Your answer/ })).toHaveTextContent(
      'Your answer Auto-graded — results after the OA',
    )
    expect(view.handle().submit()).toBeNull()
    answer()
    expect(view.handle().hasContent()).toBe(true)
    fireEvent.click(screen.getByRole('button', { name: 'Submit answer' }))
    expect(spies.recordResult).toHaveBeenCalledWith(q.slug, {
      verdict,
      timeMs: expect.any(Number),
      aiScore: score,
      aiMethod: method,
    })
    expect(spies.onSubmitted).toHaveBeenCalledWith(q.slug, { verdict })
    expect(screen.getByRole('status')).toHaveTextContent(
      "Submitted. You'll see your score once you finish the OA — move on to the next question whenever you're ready.",
    )
    expect(view.handle().submit()).toBeNull()
    expect(spies.recordResult).toHaveBeenCalledTimes(1)
  })

  it('keeps the choice as the option index and starts from the stored one', () => {
    const spies = attemptSpies({ 'tcp:mcq': '2' })
    mountPanel(ConceptPanel, choice, spies)
    expect(screen.getByRole('radio', { name: /C\.\s*ICMP/ })).toHaveAttribute('aria-checked', 'true')
    fireEvent.click(screen.getByRole('radio', { name: /A\.\s*UDP/ }))
    expect(spies.saveCode).toHaveBeenCalledWith('tcp', 'mcq', '0')
  })

  it('shows the unit and ignores the page while locked', () => {
    const spies = attemptSpies({ 'lat:numeric': '5' })
    const view = mountPanel(ConceptPanel, latency, spies, { locked: true })
    expect(screen.getByText('ms')).toBeInTheDocument()
    expect(view.handle().submit()).toBeNull()
    expect(spies.recordResult).not.toHaveBeenCalled()
  })
})

describe('self-assessed answers', () => {
  it.each([
    ['I got it right', 'Accepted'],
    ['I missed it', 'Wrong Answer'],
  ])('reveals the model answer, then records "%s" once', (button, verdict) => {
    const spies = attemptSpies({ 'acid:answer': 'All or nothing.' })
    const view = mountPanel(ConceptPanel, essay, spies)
    expect(screen.getByRole('heading', { name: /Your answer/ })).toHaveTextContent(
      'Your answer Self-assessed · no auto-judge',
    )
    act(() => {
      expect(view.handle().submit()).toBeNull()
    })
    expect(spies.recordResult).not.toHaveBeenCalled()
    expect(screen.getByTestId('model-answer')).toHaveTextContent('Model answer')
    expect(screen.getByText('consistency').tagName).toBe('STRONG')
    expect(screen.getByText('How did you do?')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: button }))
    expect(spies.recordResult).toHaveBeenCalledWith('acid', { verdict, timeMs: expect.any(Number) })
    expect(spies.onSubmitted).toHaveBeenCalledWith('acid', { verdict })
    expect(screen.getByRole('status')).toHaveTextContent('Recorded — you can move to the next question.')
    expect(screen.queryByRole('button', { name: /I got it right|I missed it/ })).toBeNull()
  })

  it('saves the text as it is typed and says when no model answer was written', () => {
    const spies = attemptSpies()
    const view = mountPanel(ConceptPanel, { ...essay, solution: '' }, spies)
    expect(view.handle().hasContent()).toBe(false)
    expect(screen.getByRole('button', { name: 'Submit & reveal model answer' })).toBeDisabled()
    fireEvent.change(screen.getByLabelText('Your answer'), { target: { value: 'Durability.' } })
    expect(spies.saveCode).toHaveBeenLastCalledWith('acid', 'answer', 'Durability.')
    fireEvent.click(screen.getByRole('button', { name: 'Submit & reveal model answer' }))
    expect(screen.getByTestId('model-answer')).toHaveTextContent('No model answer authored for this question.')
  })
})
