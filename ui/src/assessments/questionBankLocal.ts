// A page-wide cache of each section's question list items, shared by the builder and the home page:
// a section is read once per page load, and every view of it is told when the read ends.

import { useEffect, useSyncExternalStore } from 'react'
import { dbListSection } from '@/core/lib/db'
import { toListItem, type QuestionListItem } from '@/library'

interface SectionRecord {
  items: QuestionListItem[]
  loaded: boolean
  loading: boolean
  listeners: Set<() => void>
}

const sections = new Map<string, SectionRecord>()

function recordOf(section: string): SectionRecord {
  let record = sections.get(section)
  if (!record) {
    record = { items: [], loaded: false, loading: false, listeners: new Set() }
    sections.set(section, record)
  }
  return record
}

function load(section: string): void {
  const record = recordOf(section)
  if (record.loaded || record.loading) return
  record.loading = true
  dbListSection(section)
    .then((rows) => {
      record.items = rows.map((row) => toListItem(section, row))
    })
    .catch((e: unknown) => {
      console.error(`[questionBankLocal] failed to load "${section}":`, e)
      record.items = []
    })
    .finally(() => {
      record.loading = false
      record.loaded = true
      for (const listener of [...record.listeners]) listener()
    })
}

/** The items of a section known so far (starting its read when none has run). */
export function getSectionEntries(section: string): QuestionListItem[] {
  load(section)
  return recordOf(section).items
}

/** Subscribes the component to a section and starts its read once; answers whether it is still loading. */
export function useSectionBank(section: string): boolean {
  const loading = useSyncExternalStore(
    (listener) => {
      const record = recordOf(section)
      record.listeners.add(listener)
      return () => record.listeners.delete(listener)
    },
    () => !recordOf(section).loaded,
  )
  useEffect(() => load(section), [section])
  return loading
}

/** Forgets every section, so that each test starts from an empty cache. */
export function resetSectionBanks(): void {
  sections.clear()
}
