import { render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { rowLayout, rowRange, rowTop, useWindowedRows, windowRows } from './useWindowedRows'

const keys = (n: number) => Array.from({ length: n }, (_, i) => `k${i}`)
const uniform = (n: number, px: number) => rowLayout(keys(n), px, new Map())
// 50 px rows, except row 2 (100 px) and row 5 (20 px): tops 0 50 100 200 250 300 320 370 …
const uneven = (n: number) =>
  rowLayout(
    keys(n),
    50,
    new Map([
      ['k2', 100],
      ['k5', 20],
    ]),
  )

describe('the rows drawn for a view', () => {
  it.each([
    ['the top of a long list', uniform(1000, 53), 0, 800, 12, [0, 28]],
    ['part way into the first row', uniform(1000, 53), 26, 800, 12, [0, 28]],
    ['a view starting exactly on row 100', uniform(1000, 53), 5300, 800, 12, [88, 128]],
    ['a view ending exactly on a row edge', uniform(1000, 50), 1000, 500, 0, [20, 30]],
    ['no overscan', uniform(1000, 53), 5300, 800, 0, [100, 116]],
    ['the end of the list', uniform(200, 53), 10_000, 800, 12, [176, 200]],
    ['a view below every row', uniform(10, 53), 10_000, 800, 12, [10, 10]],
    ['a list shorter than the view', uniform(5, 53), 0, 800, 12, [0, 5]],
    ['inside a tall measured row', uneven(100), 190, 10, 0, [2, 3]],
    ['just below the tall row', uneven(100), 200, 10, 0, [3, 4]],
    ['a short measured row', uneven(100), 305, 20, 0, [5, 7]],
    ['past the measured rows', uneven(100), 370, 100, 1, [6, 10]],
  ])('%s', (_, layout, offset, height, overscan, [start, end]) => {
    expect(rowRange(layout, offset, height, overscan)).toEqual({ start, end })
  })

  it('measured rows move the rows below them and the whole height', () => {
    const layout = uneven(10)
    expect([0, 2, 3, 5, 6, 10].map((i) => rowTop(layout, i))).toEqual([0, 100, 200, 300, 320, 520])
  })

  it.each([
    ['none', -1, [3, 4, 5], 30, 140, null],
    ['inside the range', 4, [3, 4, 5], 30, 140, null],
    ['below the range', 15, [3, 4, 5, 15], 30, 40, { index: 15, px: 90 }],
    ['above the range', 1, [1, 3, 4, 5], 10, 140, { index: 3, px: 10 }],
    ['past the list', 20, [3, 4, 5], 30, 140, null],
  ])('a kept row %s', (_, keep, rows, padTop, padBottom, gap) => {
    // 20 rows of 10 px, rows 3 to 5 in view
    const w = windowRows(uniform(20, 10), { start: 3, end: 6 }, keep)
    expect(w).toEqual({ rows, padTop, padBottom, gap })
    // the rows, the gap and the padding always add up to the list's height
    expect(padTop + rows.length * 10 + (gap?.px ?? 0) + padBottom).toBe(200)
  })
})

describe('useWindowedRows', () => {
  const heights = new Map<string, number>()
  const rect = HTMLElement.prototype.getBoundingClientRect
  beforeEach(() => Object.defineProperty(window, 'innerHeight', { value: 800, configurable: true }))
  afterEach(() => {
    HTMLElement.prototype.getBoundingClientRect = rect
    heights.clear()
  })

  function List({ count, threshold }: { count: number; threshold?: number }) {
    const w = useWindowedRows(keys(count), { rowPx: 30, threshold, overscan: 2 })
    return (
      <div ref={w.list} data-testid="list" style={{ paddingTop: w.padTop, paddingBottom: w.padBottom }}>
        {w.rows.map((i) => (
          <div key={i} ref={w.measure} data-window-key={`k${i}`}>
            row {i}
          </div>
        ))}
      </div>
    )
  }

  it('draws every row up to the threshold and a window past it', () => {
    const { getByTestId, rerender } = render(<List count={150} />)
    expect(getByTestId('list').children).toHaveLength(150)
    rerender(<List count={151} />)
    // an 800 px view of 30 px rows (27 rows), two more below
    expect(getByTestId('list').children).toHaveLength(29)
  })

  it('takes the first measured row for every row and keeps the odd ones apart', () => {
    // drawn rows measure 40 px, row 3 wraps to 90 px
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      const key = this.dataset.windowKey
      const h = key === undefined ? 0 : (heights.get(key) ?? 40)
      return { top: 0, bottom: h, height: h, left: 0, right: 100, width: 100, x: 0, y: 0 } as DOMRect
    }
    heights.set('k3', 90)
    const { getByTestId } = render(<List count={1000} threshold={10} />)
    const list = getByTestId('list')
    // rows 0 to 18 fill the 800 px view (row 19 starts at 19 × 40 + 50 = 810), two more below
    expect(list.children).toHaveLength(21)
    expect(list.style.paddingTop).toBe('0px')
    expect(parseFloat(list.style.paddingBottom)).toBe((1000 - 21) * 40)
  })
})
