// A line-by-line comparison of the expected and the actual output, with invisible white space at the
// ends of a line made visible, since that is where most "wrong answers" of right solutions hide.

const linesOf = (text: string) => text.replace(/\r/g, '').replace(/\n+$/, '').split('\n')

const mark = (run: string) => run.replace(/ /g, '·').replace(/\t/g, '→ ')

/** Leading and trailing runs of spaces and tabs shown as marks; an empty line as "∅". */
export function visibleLine(line: string): string {
  if (line === '') return '∅'
  const m = /^([ \t]*)(.*?)([ \t]*)$/s.exec(line)!
  return mark(m[1]) + m[2] + mark(m[3])
}

export interface DiffRow {
  expected: string | null
  actual: string | null
  differs: boolean
}

export function diffRows(expected: string, actual: string): DiffRow[] {
  const a = linesOf(expected)
  const b = linesOf(actual)
  return Array.from({ length: Math.max(a.length, b.length) }, (_, i) => {
    const e = i < a.length ? a[i] : null
    const g = i < b.length ? b[i] : null
    return { expected: e, actual: g, differs: e !== g }
  })
}

function Cell({ n, text, differs }: { n: number; text: string | null; differs: boolean }) {
  const missing = text === null
  return (
    <div
      className="flex gap-2 px-2 font-mono text-xs whitespace-pre"
      data-differs={differs || undefined}
      data-missing={missing || undefined}
      style={{
        background: missing ? 'rgba(148,163,184,0.18)' : differs ? 'rgba(239,68,68,0.14)' : undefined,
        color: differs && !missing ? 'var(--red)' : undefined,
      }}
    >
      <span className="w-6 shrink-0 text-right opacity-50 select-none">{n}</span>
      <span>{missing ? '—' : visibleLine(text)}</span>
    </div>
  )
}

export function OutputDiff({ expected, actual }: { expected: string; actual: string }) {
  const rows = diffRows(expected ?? '', actual ?? '')
  return (
    <div className="flex flex-col gap-1">
      <div
        className="grid grid-cols-2 gap-2 overflow-auto rounded-lg border border-[var(--line)]"
        style={{ maxHeight: 180 }}
      >
        {(['Expected', 'Actual'] as const).map((side) => (
          <div key={side} className="min-w-0" data-column={side}>
            <div className="sticky top-0 bg-[var(--surface)] px-2 py-1 text-xs font-semibold text-[var(--text-soft)]">
              {side}
            </div>
            {rows.map((r, i) => (
              <Cell key={i} n={i + 1} text={side === 'Expected' ? r.expected : r.actual} differs={r.differs} />
            ))}
          </div>
        ))}
      </div>
      <p className="text-[11px] text-[var(--text-soft)]">
        <span style={{ color: 'var(--red)' }}>red</span> = mismatch · <span>—</span> = missing/extra line ·{' '}
        <span>· →</span> = leading/trailing space or tab
      </p>
    </div>
  )
}
