// Loading one lecture's note: the local synced copy first, the maker's site when it has none.

import { useEffect, useState } from 'react'
import { noteGet } from '@/core/lib/db'

export type NoteState = 'loading' | 'done' | 'empty' | 'error' | 'api_error'

export interface LoadedNote {
  state: NoteState
  text: string
  /** Whether the text came from the local copy (its images then come from the "notes" scheme). */
  local: boolean
}

export interface NoteSource {
  url?: string | null
  notePath?: string | null
  text?: string | null
  reloadVersion?: number
}

async function fetchRemote(url: string): Promise<LoadedNote> {
  try {
    const response = await fetch(url)
    // the site's fallback page: the notes function is not routed in this environment
    if ((response.headers.get('content-type') ?? '').includes('text/html'))
      return { state: 'api_error', text: '', local: false }
    if (response.status === 404) return { state: 'empty', text: '', local: false }
    if (!response.ok) return { state: 'error', text: '', local: false }
    return { state: 'done', text: await response.text(), local: false }
  } catch {
    return { state: 'error', text: '', local: false }
  }
}

const LOADING: LoadedNote = { state: 'loading', text: '', local: false }

export async function loadNote({ url, notePath }: NoteSource): Promise<LoadedNote> {
  if (!url && !notePath) return { state: 'empty', text: '', local: false }
  if (notePath) {
    try {
      const text = await noteGet(notePath)
      if (text !== null) return { state: 'done', text, local: true }
    } catch (e) {
      console.warn('[LectureNoteViewer] local note unreadable:', e)
    }
  }
  if (!url) return { state: 'error', text: '', local: false }
  return fetchRemote(url)
}

export function useLectureNote({ url, notePath, text, reloadVersion = 0 }: NoteSource): LoadedNote {
  const ready = typeof text === 'string'
  const request = JSON.stringify([url ?? null, notePath ?? null, reloadVersion])
  const [loaded, setLoaded] = useState<{ request: string; note: LoadedNote } | null>(null)

  useEffect(() => {
    if (ready) return
    let current = true
    void loadNote({ url, notePath }).then((note) => {
      // a lecture changed while this one was loading: its answer is dropped
      if (current) setLoaded({ request, note })
    })
    return () => {
      current = false
    }
  }, [ready, url, notePath, request])

  if (ready) return { state: 'done', text, local: false }
  return loaded?.request === request ? loaded.note : LOADING
}
