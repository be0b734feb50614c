// Line-by-line comparison of two versions of a note: a longest-common-subsequence walk, with long
// runs of unchanged lines folded and very long texts summarised instead of compared.

export type DiffKind = 'same' | 'add' | 'del' | 'skip'

export interface DiffLine {
  kind: DiffKind
  text: string
}

/** Longer sides are summarised: the table would hold (n + 1) × (m + 1) counts. */
export const MAX_DIFF_LINES = 4000
/** A run of unchanged lines keeps this many lines, then one fold marker. */
const RUN_KEPT = 3
export const FOLD_TEXT = '⋯'

const sameLines = (a: string[], b: string[]) => a.length === b.length && a.every((line, i) => line === b[i])

/**
 * The changes from `oldText` to `newText`, empty when both have the same lines. Each run of
 * unchanged lines shows its first three lines and a "skip" line.
 */
export function lineDiff(oldText: string, newText: string): DiffLine[] {
  const a = oldText.split(/\r?\n/)
  const b = newText.split(/\r?\n/)
  if (a.length > MAX_DIFF_LINES || b.length > MAX_DIFF_LINES) {
    if (sameLines(a, b)) return []
    return [
      { kind: 'del', text: `— previous version (${a.length} lines)` },
      { kind: 'add', text: `+ current version (${b.length} lines)` },
    ]
  }
  const n = a.length
  const m = b.length
  // Lines as numbers, so the table's inner loop compares numbers, not strings.
  const ids = new Map<string, number>()
  const idOf = (line: string) => ids.get(line) ?? ids.set(line, ids.size).get(line)!
  const ia = Int32Array.from(a, idOf)
  const ib = Int32Array.from(b, idOf)
  // lcs[i][j]: the longest common subsequence of a[i..] and b[j..].
  const lcs: Uint32Array[] = Array.from({ length: n + 1 }, () => new Uint32Array(m + 1))
  for (let i = n - 1; i >= 0; i--) {
    const row = lcs[i]
    const below = lcs[i + 1]
    const line = ia[i]
    for (let j = m - 1; j >= 0; j--) {
      if (line === ib[j]) row[j] = below[j + 1] + 1
      else {
        const down = below[j]
        const right = row[j + 1]
        row[j] = down > right ? down : right
      }
    }
  }
  const out: DiffLine[] = []
  let i = 0
  let j = 0
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      out.push({ kind: 'same', text: a[i] })
      i++
      j++
    } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
      out.push({ kind: 'del', text: a[i++] })
    } else {
      out.push({ kind: 'add', text: b[j++] })
    }
  }
  while (i < n) out.push({ kind: 'del', text: a[i++] })
  while (j < m) out.push({ kind: 'add', text: b[j++] })
  if (out.every((line) => line.kind === 'same')) return []
  return foldRuns(out)
}

function foldRuns(lines: DiffLine[]): DiffLine[] {
  const out: DiffLine[] = []
  let run = 0
  for (const line of lines) {
    if (line.kind !== 'same') {
      run = 0
      out.push(line)
      continue
    }
    run++
    if (run <= RUN_KEPT) out.push(line)
    else if (run === RUN_KEPT + 1) out.push({ kind: 'skip', text: FOLD_TEXT })
  }
  return out
}
