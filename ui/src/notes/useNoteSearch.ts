// The explorer's search and the open note's backlinks. Answers name the query or note they belong
// to; an answer for an older one is never shown.

import { useEffect, useState } from 'react'
import type { NoteEntry, NoteSearchHit } from './commands'
import { backlinkQuery, backlinksFrom, type Backlink } from './explorerModel'
import * as un from './userNotes'

export const SEARCH_DELAY_MS = 180

export interface NoteSearch {
  hits: NoteSearchHit[]
  /** A query waits for its answer. */
  searching: boolean
  backlinks: Backlink[]
}

/** Searches `query` after a pause in typing; looks up the notes linking to `note` whenever the listing changes. */
export function useNoteSearch(query: string, note: string | null, entries: NoteEntry[]): NoteSearch {
  const [found, setFound] = useState<{ query: string; hits: NoteSearchHit[] } | null>(null)
  const [linked, setLinked] = useState<{ path: string; links: Backlink[] } | null>(null)

  useEffect(() => {
    if (!query.trim()) return
    let live = true
    const timer = setTimeout(() => {
      un.searchNotes(query, 200).then(
        (hits) => live && setFound({ query, hits }),
        (err) => {
          if (!live) return
          console.warn('[NotesPage] search failed:', err)
          setFound({ query, hits: [] })
        },
      )
    }, SEARCH_DELAY_MS)
    return () => {
      live = false
      clearTimeout(timer)
    }
  }, [query])

  useEffect(() => {
    if (!note) return
    let live = true
    un.searchNotes(backlinkQuery(note), 60).then(
      (hits) => live && setLinked({ path: note, links: backlinksFrom(hits, note) }),
      () => live && setLinked({ path: note, links: [] }),
    )
    return () => {
      live = false
    }
  }, [note, entries])

  return {
    hits: query.trim() && found?.query === query ? found.hits : [],
    searching: !!query.trim() && found?.query !== query,
    backlinks: linked && linked.path === note ? linked.links : [],
  }
}
