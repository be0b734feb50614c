import { fireEvent, render } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import { EndExamDialog } from './ExamDialogs'

type Press = { key: string; shiftKey?: boolean; ctrlKey?: boolean }

describe('the confirmation keys', () => {
  it.each<[string, Press, boolean, 'cancel' | 'confirm' | null]>([
    ['Escape cancels', { key: 'Escape' }, false, 'cancel'],
    ['Enter confirms', { key: 'Enter' }, false, 'confirm'],
    ['Ctrl-Enter confirms too', { key: 'Enter', ctrlKey: true }, false, 'confirm'],
    ['Shift-Escape cancels too', { key: 'Escape', shiftKey: true }, false, 'cancel'],
    ['Enter does nothing while busy', { key: 'Enter' }, true, null],
    ['Escape does nothing while busy', { key: 'Escape' }, true, null],
  ])('%s, and the key goes no further than the window', (_name, press, busy, answer) => {
    const onCancel = vi.fn()
    const onConfirm = vi.fn()
    const beyond = vi.fn()
    document.addEventListener('keydown', beyond)
    const view = render(<EndExamDialog busy={busy} attempted={1} total={2} onCancel={onCancel} onConfirm={onConfirm} />)
    const event = new KeyboardEvent('keydown', { ...press, bubbles: true, cancelable: true })
    fireEvent(document.body, event)
    expect(onCancel).toHaveBeenCalledTimes(answer === 'cancel' ? 1 : 0)
    expect(onConfirm).toHaveBeenCalledTimes(answer === 'confirm' ? 1 : 0)
    expect(event.defaultPrevented).toBe(true)
    expect(beyond).not.toHaveBeenCalled()
    view.unmount()
    document.removeEventListener('keydown', beyond)
  })
})
