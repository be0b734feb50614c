// Per-question code drafts in the meta store: one JSON object per user and question that maps a
// language key to its source text. Saves are debounced; a draft still waiting when the question, the
// user or the page changes is written to the key it was typed under, never dropped.

import { useCallback, useEffect, useRef, useState } from 'react'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { useSessionUser } from '@/core/session'

export const DRAFT_WRITE_DELAY_MS = 600

export const draftKey = (uid: string | null | undefined, section: string, slug: string) =>
  `draft:${uid || 'guest'}:${section}:${slug}`

type Drafts = Record<string, string>

interface Pending {
  key: string
  drafts: Drafts
  timer: ReturnType<typeof setTimeout>
}

function write(key: string, drafts: Drafts): void {
  dbSetMeta(key, JSON.stringify(drafts)).catch((error: unknown) => console.warn('[useCodeDraft] write failed:', error))
}

export interface CodeDraft {
  hydrated: boolean
  getInitial: (language: string) => string | null
  getRemote: (language: string) => string | null
  save: (language: string, code: string) => void
  clear: (language: string) => void
}

export function useCodeDraft(section: string, slug: string): CodeDraft {
  const user = useSessionUser()
  const key = slug ? draftKey(user?.uid, section, slug) : ''
  const drafts = useRef<{ key: string; value: Drafts }>({ key, value: {} })
  const pending = useRef<Pending | null>(null)
  const [hydratedKey, setHydratedKey] = useState<string | null>(null)

  const flush = useCallback(() => {
    const p = pending.current
    if (!p) return
    clearTimeout(p.timer)
    pending.current = null
    write(p.key, p.drafts)
  }, [])

  useEffect(() => {
    drafts.current = { key, value: {} }
    if (!key) return
    let current = true
    dbGetMeta(key).then(
      (text) => {
        if (!current) return
        let parsed: unknown = null
        try {
          parsed = text ? JSON.parse(text) : null
        } catch {
          // an unreadable draft reads as none
        }
        const stored = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Drafts) : {}
        // saves made while the read was on its way win over what it found
        drafts.current = { key, value: { ...stored, ...drafts.current.value } }
        setHydratedKey(key)
      },
      (error: unknown) => {
        if (!current) return
        console.warn('[useCodeDraft] read failed:', error)
        setHydratedKey(key)
      },
    )
    return () => {
      current = false
      flush()
    }
  }, [key, flush])

  const read = useCallback(
    (language: string) => (drafts.current.key === key ? (drafts.current.value[language] ?? null) : null),
    [key],
  )

  const save = useCallback(
    (language: string, code: string) => {
      if (!key || drafts.current.key !== key) return
      drafts.current.value = { ...drafts.current.value, [language]: code }
      if (pending.current) clearTimeout(pending.current.timer)
      const snapshot = { key, drafts: drafts.current.value }
      pending.current = {
        ...snapshot,
        timer: setTimeout(() => {
          pending.current = null
          write(snapshot.key, snapshot.drafts)
        }, DRAFT_WRITE_DELAY_MS),
      }
    },
    [key],
  )

  const clear = useCallback(
    (language: string) => {
      if (!key || drafts.current.key !== key) return
      const next = { ...drafts.current.value }
      delete next[language]
      drafts.current.value = next
      if (pending.current) {
        clearTimeout(pending.current.timer)
        pending.current = null
      }
      write(key, next)
    },
    [key],
  )

  return { hydrated: !!key && hydratedKey === key, getInitial: read, getRemote: read, save, clear }
}
