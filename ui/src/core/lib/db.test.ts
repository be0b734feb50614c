import { beforeEach, describe, expect, it, vi } from 'vitest'

const invoke = vi.fn()
vi.mock('../ipc', () => ({ invoke: (...args: unknown[]) => invoke(...args) }))

import * as db from './db'

beforeEach(() => {
  invoke.mockReset()
  invoke.mockResolvedValue(null)
})

describe('wrapper arguments', () => {
  const bytes = new Uint8Array([0, 127, 255])
  const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    [
      'dbGetQuestion with a section',
      () => db.dbGetQuestion('two-sum', 'dsa'),
      'db_get_question',
      { slug: 'two-sum', section: 'dsa' },
    ],
    [
      'dbGetQuestion with an empty section',
      () => db.dbGetQuestion('two-sum', ''),
      'db_get_question',
      { slug: 'two-sum' },
    ],
    ['dbGetQuestion without a section', () => db.dbGetQuestion('two-sum'), 'db_get_question', { slug: 'two-sum' }],
    ['dbListSection', () => db.dbListSection('cs'), 'db_list_section', { section: 'cs' }],
    ['dbListSections', () => db.dbListSections(), 'db_list_sections', {}],
    ['dbSearch', () => db.dbSearch('"two"*'), 'db_search', { query: '"two"*' }],
    ['dbGetMeta', () => db.dbGetMeta('profile:u1'), 'db_get_meta', { key: 'profile:u1' }],
    ['dbSetMeta', () => db.dbSetMeta('k', '{"a":1}'), 'db_set_meta', { key: 'k', value: '{"a":1}' }],
    ['dbGetFile', () => db.dbGetFile('content/dsa/x.tests.json'), 'db_get_file', { path: 'content/dsa/x.tests.json' }],
    ['syncContent', () => db.syncContent('tok'), 'sync_content', { token: 'tok' }],
    [
      'dbSetProgress',
      () => db.dbSetProgress('u1', 's', 'done'),
      'db_set_progress',
      { uid: 'u1', slug: 's', status: 'done' },
    ],
    ['dbListProgress', () => db.dbListProgress('u1', 'dsa'), 'db_list_progress', { uid: 'u1', section: 'dsa' }],
    ['dbActivity', () => db.dbActivity('u1'), 'db_activity', { uid: 'u1' }],
    ['dbAdoptLegacyProgress', () => db.dbAdoptLegacyProgress('u1'), 'db_adopt_legacy_progress', { uid: 'u1' }],
    ['dbAnnotations', () => db.dbAnnotations('doc'), 'db_annotations', { docKey: 'doc' }],
    [
      'dbPutAnnotation',
      () => db.dbPutAnnotation('a1', 'doc', { color: 'y' }),
      'db_put_annotation',
      { id: 'a1', docKey: 'doc', payload: '{"color":"y"}' },
    ],
    [
      'dbDeleteAnnotation',
      () => db.dbDeleteAnnotation('a1', 'doc'),
      'db_delete_annotation',
      { id: 'a1', docKey: 'doc' },
    ],
    [
      'dbSaveOaTemplate',
      () => db.dbSaveOaTemplate('t1', { n: 2 }),
      'db_save_oa_template',
      { id: 't1', payload: '{"n":2}' },
    ],
    ['dbSaveOaAttempt', () => db.dbSaveOaAttempt('x', { s: 1 }), 'db_save_oa_attempt', { id: 'x', payload: '{"s":1}' }],
    ['dbGetOaAttempt', () => db.dbGetOaAttempt('x'), 'db_get_oa_attempt', { id: 'x' }],
    [
      'integrityStartSession keeps only key and clipboard, booleans for the watch flags',
      () =>
        db.integrityStartSession('att', {
          key: 'k',
          clipboard: 'block',
          secret: 1,
          watchProcesses: 'yes',
          watchDisplays: true,
        }),
      'integrity_start_session',
      { attemptId: 'att', policy: '{"key":"k","clipboard":"block"}', watchProcesses: false, watchDisplays: true },
    ],
    [
      'integrityStartSession without watch flags',
      () => db.integrityStartSession('att', { key: 'k', clipboard: 'allow' }),
      'integrity_start_session',
      { attemptId: 'att', policy: '{"key":"k","clipboard":"allow"}', watchProcesses: false, watchDisplays: false },
    ],
    [
      'integrityLogEvent with confidence 0 and a detail',
      () => db.integrityLogEvent('s1', { t: 5, type: 'blur', severity: 'warn', confidence: 0, detail: { a: 1 } }),
      'integrity_log_event',
      { sessionId: 's1', ts: 5, kind: 'blur', severity: 'warn', confidence: 0, detail: '{"a":1}' },
    ],
    [
      'integrityLogEvent defaults: empty severity, no confidence, no detail',
      () => db.integrityLogEvent('s1', { t: 6, type: 'focus', severity: '' }),
      'integrity_log_event',
      { sessionId: 's1', ts: 6, kind: 'focus', severity: 'info', confidence: 1, detail: '{}' },
    ],
    [
      'integrityLogEvent with a null confidence',
      () => db.integrityLogEvent('s1', { t: 7, type: 'x', confidence: null }),
      'integrity_log_event',
      { sessionId: 's1', ts: 7, kind: 'x', severity: 'info', confidence: 1, detail: '{}' },
    ],
    ['integrityStopSession', () => db.integrityStopSession('s1'), 'integrity_stop_session', { sessionId: 's1' }],
    ['integrityVerify', () => db.integrityVerify('att'), 'integrity_verify', { attemptId: 'att' }],
    ['integrityPoke', () => db.integrityPoke('s1'), 'integrity_poke', { sessionId: 's1' }],
    ['appOwnsForeground', () => db.appOwnsForeground(), 'app_owns_foreground', {}],
    ['integrityHeads', () => db.integrityHeads('att'), 'integrity_heads', { attemptId: 'att' }],
    ['integritySnapshot', () => db.integritySnapshot(), 'integrity_snapshot', {}],
    [
      'integrityStoreEvidence',
      () => db.integrityStoreEvidence('s1', 3, bytes),
      'integrity_store_evidence',
      { sessionId: 's1', seq: 3, image: [0, 127, 255] },
    ],
    [
      'integrityStoreEvidence from a buffer',
      () => db.integrityStoreEvidence('s1', 4, bytes.buffer),
      'integrity_store_evidence',
      { sessionId: 's1', seq: 4, image: [0, 127, 255] },
    ],
    [
      'integrityGetEvidence',
      () => db.integrityGetEvidence('s1', 3),
      'integrity_get_evidence',
      { sessionId: 's1', seq: 3 },
    ],
    ['integrityListEvidence', () => db.integrityListEvidence('att'), 'integrity_list_evidence', { attemptId: 'att' }],
    ['noteGet', () => db.noteGet('dbms/intro.md'), 'note_get', { path: 'dbms/intro.md' }],
    ['notesStatus', () => db.notesStatus(), 'notes_status', {}],
    ['notesSync', () => db.notesSync(), 'notes_sync', {}],
  ]

  it.each(cases)('%s', async (_name, call, command, args) => {
    await call()
    expect(invoke).toHaveBeenCalledTimes(1)
    expect(invoke.mock.calls[0][0]).toBe(command)
    // exact keys: nothing extra may travel
    expect(invoke.mock.calls[0][1]).toStrictEqual(args)
  })

  it('the parsing wrappers send their arguments', async () => {
    invoke.mockResolvedValue([])
    await db.dbListOaTemplates()
    await db.dbListOaAttempts()
    await db.integrityEvents('att')
    expect(invoke.mock.calls).toEqual([
      ['db_list_oa_templates', {}],
      ['db_list_oa_attempts', {}],
      ['integrity_events', { attemptId: 'att' }],
    ])
  })
})

describe('reading wrappers', () => {
  it.each([
    ['null', null],
    ['an empty text', ''],
  ])('dbGetOaAttempt answers null for %s', async (_name, answer) => {
    invoke.mockResolvedValue(answer)
    await expect(db.dbGetOaAttempt('x')).resolves.toBeNull()
  })

  it('dbGetOaAttempt parses the stored attempt', async () => {
    invoke.mockResolvedValue('{"score":3}')
    await expect(db.dbGetOaAttempt('x')).resolves.toEqual({ score: 3 })
  })

  it('list wrappers parse payload and keep the other fields', async () => {
    invoke.mockResolvedValue([{ id: 'a', updatedAt: 9, payload: '{"q":[1]}' }])
    await expect(db.dbListOaAttempts()).resolves.toEqual([{ id: 'a', updatedAt: 9, payload: { q: [1] } }])
  })

  it('a damaged payload rejects the whole list', async () => {
    invoke.mockResolvedValue([
      { id: 'a', payload: '{"q":1}' },
      { id: 'b', payload: '{oops' },
    ])
    await expect(db.dbListOaTemplates()).rejects.toBeInstanceOf(SyntaxError)
  })

  it('integrityEvents turns one unreadable detail into {} and keeps every row', async () => {
    invoke.mockResolvedValue([
      { seq: 1, detail: '{"k":1}' },
      { seq: 2, detail: 'not json' },
    ])
    await expect(db.integrityEvents('att')).resolves.toEqual([
      { seq: 1, detail: { k: 1 } },
      { seq: 2, detail: {} },
    ])
  })

  it('wrappers pass command errors through untouched', async () => {
    invoke.mockRejectedValue('Command db_search not found')
    await expect(db.dbSearch('"x"*')).rejects.toBe('Command db_search not found')
  })
})

interface Pending {
  key: string
  value: string
  resolve: (v: null) => void
  reject: (e: unknown) => void
}

describe('dbSetMeta write order', () => {
  let pending: Pending[]
  beforeEach(() => {
    pending = []
    invoke.mockImplementation(
      (_cmd: string, args: { key: string; value: string }) =>
        new Promise((resolve, reject) => pending.push({ key: args.key, value: args.value, resolve, reject })),
    )
  })
  const flush = () => new Promise((r) => setTimeout(r, 0))

  it('sends the second write of a key only after the first has finished', async () => {
    const first = db.dbSetMeta('col:a', 'v1')
    const second = db.dbSetMeta('col:a', 'v2')
    await flush()
    expect(pending.map((p) => p.value)).toEqual(['v1'])
    pending[0].resolve(null)
    await flush()
    expect(pending.map((p) => p.value)).toEqual(['v1', 'v2'])
    pending[1].resolve(null)
    await expect(first).resolves.toBeNull()
    await expect(second).resolves.toBeNull()
  })

  it('a failed write rejects its own caller and does not block the next', async () => {
    const first = db.dbSetMeta('col:a', 'v1')
    const second = db.dbSetMeta('col:a', 'v2')
    await flush()
    pending[0].reject('disk I/O error')
    await expect(first).rejects.toBe('disk I/O error')
    await flush()
    expect(pending.map((p) => p.value)).toEqual(['v1', 'v2'])
    pending[1].resolve(null)
    await expect(second).resolves.toBeNull()
  })

  it('writes of different keys do not wait for each other', async () => {
    void db.dbSetMeta('col:a', 'a1')
    void db.dbSetMeta('col:b', 'b1')
    await flush()
    expect(pending.map((p) => `${p.key}=${p.value}`)).toEqual(['col:a=a1', 'col:b=b1'])
    pending.forEach((p) => p.resolve(null))
  })

  it('three queued writes of one key land in call order', async () => {
    const writes = ['1', '2', '3'].map((v) => db.dbSetMeta('k', v))
    for (let i = 0; i < 3; i++) {
      await flush()
      expect(pending.length).toBe(i + 1)
      pending[i].resolve(null)
    }
    await Promise.all(writes)
    expect(pending.map((p) => p.value)).toEqual(['1', '2', '3'])
  })
})
