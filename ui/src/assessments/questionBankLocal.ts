// A page-wide cache of each section's question list items, shared by the builder and the home page:
// a section is read once per page load, and every view of it is told when the read ends.

import { useEffect } from 'react'
import { dbListSection } from '@/core/lib/db'
import { NOT_STARTED, createStore, trackBusy, useStore, type BusyState, type Store } from '@/core/store'
import { toListItem, type QuestionListItem } from '@/content'

interface Section extends BusyState {
  readonly items: QuestionListItem[]
}

const sections = new Map<string, Store<Section>>()

function sectionOf(section: string): Store<Section> {
  let store = sections.get(section)
  if (!store) {
    store = createStore<Section>({ ...NOT_STARTED, items: [] }, { label: 'questionBankLocal' })
    sections.set(section, store)
  }
  return store
}

function load(section: string): void {
  const store = sectionOf(section)
  if (store.get().busy || store.get().settled) return
  // a failed read leaves the section empty for the rest of the page's life
  void trackBusy(
    store,
    async () => (await dbListSection(section)).map((row) => toListItem(section, row)),
    (s, items) => ({ ...s, items }),
  ).then((read) => {
    if (!read.ok) console.error(`[questionBankLocal] failed to load "${section}":`, read.error)
  })
}

/** The items of a section known so far (starting its read when none has run). */
export function getSectionEntries(section: string): QuestionListItem[] {
  load(section)
  return sectionOf(section).get().items
}

const stillLoading = (s: Section) => !s.settled

/** Subscribes the component to a section and starts its read once; answers whether it is still loading. */
export function useSectionBank(section: string): boolean {
  const loading = useStore(sectionOf(section), stillLoading)
  useEffect(() => load(section), [section])
  return loading
}

/** Forgets every section, so that each test starts from an empty cache. */
export function resetSectionBanks(): void {
  sections.clear()
}
