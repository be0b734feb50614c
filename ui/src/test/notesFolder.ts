import { resetPrefsForTests } from '@/notes/notesPrefs'
import { bridge } from './bridge'

const row = (path: string, dir: boolean) => ({
  path,
  name: path.split('/').pop()!,
  dir,
  size: 1,
  modified: 1,
  created: 1,
})

/** The folders `paths` lie in, then the files themselves, as the notes folder lists them. */
export function entries(paths: Iterable<string>) {
  const files = [...paths]
  const dirs = new Set<string>()
  for (const p of files) {
    const segs = p.split('/')
    for (let i = 1; i < segs.length; i++) dirs.add(segs.slice(0, i).join('/'))
  }
  return [...[...dirs].map((d) => row(d, true)), ...files.map((p) => row(p, false))]
}

/**
 * A notes page test's fresh start: no stored preferences, a meta store that holds nothing, and a
 * notes folder held in `files` (path -> text) that lists, reads and writes them; a write to a path
 * in `failWrites` fails as a full disk does. Nothing is snapshotted, found or kept beside a note.
 */
export function serveNotesFolder(files: Map<string, string>, failWrites: ReadonlySet<string> = new Set()) {
  localStorage.clear()
  resetPrefsForTests()
  bridge.reset()
  bridge.on('db_get_meta', () => null)
  bridge.on('db_set_meta', () => null)
  bridge.on('un_list', () => entries(files.keys()))
  bridge.on(
    'un_read',
    ({ path }) => files.get(path as string) ?? Promise.reject('No such file or directory (os error 2)'),
  )
  bridge.on('un_write', ({ path, content }) => {
    if (failWrites.has(path as string)) return Promise.reject('No space left on device (os error 28)')
    files.set(path as string, content as string)
    return { modified: 2, size: (content as string).length }
  })
  bridge.on('un_snapshot', () => null)
  bridge.on('un_search', () => [])
  bridge.on('un_sidecar_read', () => null)
  bridge.on('un_sidecar_write', () => null)
}
