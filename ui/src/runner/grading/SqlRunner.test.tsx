import { act, fireEvent, render, screen } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider } from '@/core/session'
import { ThemeProvider } from '@/core/ThemeContext'
import { bridge } from '@/test/bridge'
import { SqlRunner } from './SqlRunner'
import { sqlSessionClose, sqlSessionExec, sqlSessionOpen } from './sqlSession'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

Range.prototype.getClientRects = () => [] as unknown as DOMRectList
Range.prototype.getBoundingClientRect = () => new DOMRect()

const question = { slug: 'employees', setup: 'CREATE TABLE e(id, name);' }

function mount() {
  return render(
    <ThemeProvider>
      <SessionProvider user={{ uid: 'u1', getIdToken: async () => 't' }}>
        <SqlRunner question={question} section="sql-practice" />
      </SessionProvider>
    </ThemeProvider>,
  )
}

beforeEach(() => {
  bridge.reset()
  localStorage.clear()
  bridge.on('db_get_meta', () => JSON.stringify({ sql: 'SELECT * FROM e' }))
  bridge.on('db_set_meta', () => null)
  bridge.on('sql_session_open', () => null)
  bridge.on('sql_session_close', () => null)
})

describe('SqlRunner', () => {
  it('shows a failed setup as a content bug', async () => {
    bridge.on('sql_session_open', () => 'near "CREAT": syntax error')
    mount()
    expect(await screen.findByTestId('sql-setup-error')).toHaveTextContent(
      'This question\'s practice database failed to set up — that\'s a content bug, not your query: near "CREAT": syntax error',
    )
  })

  it('draws NULL in italics and counts a cut result', async () => {
    bridge.on('sql_session_exec', () => ({
      columns: ['id', 'name'],
      rows: [...Array.from({ length: 499 }, (_, i) => [i, `n${i}`]), [499, null]],
      row_count: 600,
      truncated: true,
      statements: 1,
    }))
    mount()
    const run = await screen.findByRole('button', { name: /Run/ })
    await vi.waitFor(() => expect(run).not.toBeDisabled())
    await act(async () => fireEvent.click(run))
    expect(screen.getByTestId('sql-row-count')).toHaveTextContent('600 rows — showing first 500')
    expect(screen.getByText('NULL').tagName).toBe('EM')
  })

  it('Reset DB seeds again and keeps the query text', async () => {
    mount()
    const reset = screen.getByRole('button', { name: /Reset DB/ })
    await vi.waitFor(() => expect(bridge.calls('sql_session_open')).toHaveLength(1))
    await act(async () => fireEvent.click(reset))
    await vi.waitFor(() => expect(bridge.calls('sql_session_open')).toHaveLength(2))
    expect(bridge.calls('sql_session_open')[1]).toEqual({
      id: 'sqlpractice:sql-practice:employees',
      setup: question.setup,
    })
    expect(screen.getByTestId('code-editor')).toHaveTextContent('SELECT * FROM e')
  })
})

describe('session commands of one id', () => {
  it('go out one after another in call order', async () => {
    const order: string[] = []
    let finishQuery!: () => void
    bridge.on(
      'sql_session_exec',
      () =>
        new Promise(
          (r) => (finishQuery = () => r({ columns: [], rows: [], row_count: 0, truncated: false, statements: 1 })),
        ),
    )
    bridge.on('sql_session_open', ({ id }) => void order.push(`open ${String(id)}`))
    bridge.on('sql_session_close', ({ id }) => void order.push(`close ${String(id)}`))
    const query = sqlSessionExec('a', 'SELECT 1')
    const reseed = sqlSessionOpen('a', '')
    const close = sqlSessionClose('a')
    const other = sqlSessionOpen('b', '')
    await other
    // another id does not wait; the same id waits for its running query
    expect(order).toEqual(['open b'])
    finishQuery()
    await Promise.all([query, reseed, close])
    expect(order).toEqual(['open b', 'open a', 'close a'])
  })

  it('a failed command does not hold back the next', async () => {
    bridge.on('sql_session_exec', () => {
      throw 'interrupted'
    })
    await expect(sqlSessionExec('a', 'x')).rejects.toBe('interrupted')
    await expect(sqlSessionOpen('a', '')).resolves.toBeNull()
  })
})
