import { describe, expect, it } from 'vitest'
import { FIRST_MARKUP, documentSwitched, patched, toolPicked, zoomed, type MarkupTools } from './markupTools'

const picked: MarkupTools = { ...FIRST_MARKUP, tool: 'pen', selectedDrawing: 'd1' }

describe('markup tools', () => {
  it.each<[string, (s: MarkupTools) => MarkupTools, MarkupTools, Partial<MarkupTools>]>([
    [
      'another tool keeps the drawing picked',
      (s) => toolPicked(s, 'rect'),
      picked,
      { tool: 'rect', selectedDrawing: 'd1' },
    ],
    ['putting the tools away lets it go', (s) => toolPicked(s, null), picked, { tool: null, selectedDrawing: null }],
    ['another document starts without either', documentSwitched, picked, { tool: null, selectedDrawing: null }],
    ['zooming out stops at 60 %', (s) => zoomed(s, -1), { ...FIRST_MARKUP, zoom: 0.6 }, { zoom: 0.6 }],
    ['zooming in stops at 200 %', (s) => zoomed(s, 1), { ...FIRST_MARKUP, zoom: 2 }, { zoom: 2 }],
    ['a tenth at a time, without drift', (s) => zoomed(zoomed(zoomed(s, 1), 1), 1), FIRST_MARKUP, { zoom: 1.3 }],
  ])('%s', (_, change, from, want) => {
    expect(change(from)).toMatchObject(want)
  })

  it('a patch that changes nothing answers the same state, so nothing renders again', () => {
    expect(patched(picked, { tool: 'pen', hasSelection: false })).toBe(picked)
    expect(zoomed({ ...FIRST_MARKUP, zoom: 2 }, 1).zoom).toBe(2)
    expect(patched(picked, { hasSelection: true })).not.toBe(picked)
  })
})
