import { render, screen } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { diffRows, OutputDiff, visibleLine } from './OutputDiff'

describe('OutputDiff', () => {
  it('marks a row whose only difference is a trailing space', () => {
    const { container } = render(<OutputDiff expected={'1\n2\n'} actual={'1\n2 '} />)
    const actual = container.querySelector('[data-column="Actual"]')!
    const rows = actual.querySelectorAll('[data-differs]')
    expect(rows).toHaveLength(1)
    expect(rows[0].textContent).toBe('22·')
    expect(screen.getByText('red')).toBeTruthy()
  })

  it.each([
    ['\tx ', '→ x·'],
    ['', '∅'],
    ['a b', 'a b'],
  ])('shows %j as %j', (line, shown) => expect(visibleLine(line)).toBe(shown))

  it('pads the shorter side with missing rows', () => {
    expect(diffRows('a\r\nb', 'a')).toEqual([
      { expected: 'a', actual: 'a', differs: false },
      { expected: 'b', actual: null, differs: true },
    ])
  })
})
