import { fireEvent, render, screen } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import { Dialog } from './Dialog'

describe('Dialog', () => {
  it.each([
    ['the page', false],
    ['a field of its form', true],
  ])('Escape from %s closes it and is taken from the page', (_where, inField) => {
    const onClose = vi.fn()
    render(
      <Dialog label="Edit task" heading="Edit task" onClose={onClose}>
        <input aria-label="Title" />
      </Dialog>,
    )
    const target = inField ? screen.getByLabelText('Title') : window
    if (inField) screen.getByLabelText('Title').focus()
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
    fireEvent(target, event)
    expect(onClose).toHaveBeenCalledTimes(1)
    expect(event.defaultPrevented).toBe(true)
  })
})
