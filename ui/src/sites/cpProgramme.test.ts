// The programme file is course data that the maker's own file replaces whole; these checks hold for
// any file that takes its place.
import { describe, expect, it } from 'vitest'
import programme from './cpProgramme.json'
import { CP_TESTS, type CpProgrammeFile } from './useCpProgress'

const runs = (...pairs: [number, number][]) => pairs.flatMap(([mins, count]) => Array<number>(count).fill(mins))

const TESTS = [
  ['test-1', 'Test 1', 'Beginner I', 'var(--blue)', runs([150, 5], [120, 5], [105, 5], [90, 5]), [1000, 1400]],
  ['test-2', 'Test 2', 'Beginner II', 'var(--purple)', runs([180, 7], [165, 7], [140, 6]), [1300, 1600]],
  ['test-3', 'Test 3', 'Intermediate I', 'var(--green)', runs([195, 10], [180, 7], [165, 2], [150, 1]), [1500, 1700]],
  ['test-4', 'Test 4', 'Intermediate II', 'var(--orange)', runs([210, 13], [195, 3], [185, 3], [170, 1]), [1500, 1800]],
  ['test-5', 'Test 5', 'Advanced I', 'var(--blue)', runs([180, 20]), [1700, 2000]],
  ['test-6', 'Test 6', 'Advanced II', 'var(--purple)', runs([180, 20]), [1800, 2300]],
] as const

const PATH_FORMS = [/^\/problemset\/problem\/\d+\/[A-Z][0-9]?$/, /^\/contest\/\d+\/problem\/[A-Z][0-9]?$/]

/** Every rule the file breaks, as readable lines (empty when it is sound). */
function programmeFaults(file: CpProgrammeFile[]): string[] {
  const faults: string[] = []
  if (file.length !== TESTS.length) faults.push(`${file.length} tests`)
  TESTS.forEach(([id, name, alias, accent, limits, [low, high]], i) => {
    const test = file[i]
    if (!test) return
    if (test.id !== id || test.name !== name || test.alias !== alias || test.accent !== accent)
      faults.push(`test ${i + 1} is ${test.id} ${test.name} ${test.alias} ${test.accent}`)
    const ids = test.contests.map((c) => c.id).join(' ')
    if (ids !== limits.map((_, n) => `c${n + 1}`).join(' ')) faults.push(`${id} contests ${ids}`)
    test.contests.forEach((c, n) => {
      const where = `${id}/${c.id}`
      if (c.name !== `Contest ${n + 1}`) faults.push(`${where} named ${c.name}`)
      if (c.timeLimitMins !== limits[n]) faults.push(`${where} runs ${c.timeLimitMins} min, not ${limits[n]}`)
      if (c.problems.length !== 0 && c.problems.length !== 5) faults.push(`${where} has ${c.problems.length} problems`)
      c.problems.forEach((p, q) => {
        const at = `${where}/q${q + 1}`
        if (!(p.rating >= low && p.rating <= high)) faults.push(`${at} rated ${p.rating}`)
        if (!PATH_FORMS.some((form) => form.test(p.path))) faults.push(`${at} path ${p.path}`)
        if (typeof p.topic !== 'string' || p.topic.trim() === '') faults.push(`${at} has no topic`)
        if (!Number.isInteger(p.sheetNo) || p.sheetNo < 1 || p.sheetNo > 106) faults.push(`${at} sheet ${p.sheetNo}`)
      })
    })
  })
  return faults
}

describe('the programme file', () => {
  it('holds the six tests, twenty contests each with their limits, and sound problems', () => {
    expect(programmeFaults(programme as CpProgrammeFile[])).toEqual([])
  })

  it('reports what a broken file gets wrong', () => {
    const broken = structuredClone(programme) as CpProgrammeFile[]
    const c1 = broken[0].contests[0]
    c1.timeLimitMins = 120
    c1.problems[0].rating = 2500
    c1.problems[1].path = '/gym/102/problem/A'
    broken[1].contests[6].problems = [c1.problems[2]]
    broken[5].contests.pop()
    expect(programmeFaults(broken)).toEqual([
      'test-1/c1 runs 120 min, not 150',
      'test-1/c1/q1 rated 2500',
      'test-1/c1/q2 path /gym/102/problem/A',
      'test-2/c7 has 1 problems',
      'test-2/c7/q1 rated 1200',
      'test-6 contests ' + Array.from({ length: 19 }, (_, n) => `c${n + 1}`).join(' '),
    ])
  })

  it('builds each address on the judge site from its path', () => {
    expect(CP_TESTS[0].contests[0].problems.map((p) => p.url.replace(/^https?:\/\/[^/]+/, ''))).toEqual([
      '/problemset/problem/1999/D',
      '/problemset/problem/1382/B',
      '/contest/1613/problem/C',
      '/contest/1934/problem/B',
      '/contest/1553/problem/B',
    ])
  })
})
