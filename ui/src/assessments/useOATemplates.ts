// Saved assessment templates: creating, listing and deleting them. A template is written once and
// never edited; deleting saves it again marked deleted. Every list on the page reloads when any
// template is created or deleted.

import { useCallback, useEffect, useState } from 'react'
import { dbListOaTemplates, dbSaveOaTemplate } from '@/core/lib/db'
import { STALE, createStore, latestOnly, useStore } from '@/core/store'
import { newId, type TemplateDoc } from './attemptModel'

export { getSectionEntries, useSectionBank } from './questionBankLocal'

// the page-wide change counter
const changes = createStore(0, { label: 'useOATemplates' })
const changed = () => changes.update((n) => n + 1)

export type NewTemplate = Omit<TemplateDoc, 'id' | 'createdAt'>
export type ListedTemplate = Partial<TemplateDoc> & { id: string }

export function useTemplateActions() {
  const createTemplate = useCallback(async (template: NewTemplate): Promise<string> => {
    const id = newId()
    await dbSaveOaTemplate(id, { ...template, id, createdAt: Date.now() })
    changed()
    return id
  }, [])

  const deleteTemplate = useCallback(async (id: string): Promise<void> => {
    const rows = await dbListOaTemplates()
    const row = rows.find((r) => r.id === id)
    if (!row) return
    const payload = row.payload && typeof row.payload === 'object' ? row.payload : {}
    await dbSaveOaTemplate(id, { ...payload, id, deleted: true })
    changed()
  }, [])

  return { createTemplate, deleteTemplate }
}

/** The saved templates that are not deleted, newest first. */
async function listTemplates(): Promise<ListedTemplate[]> {
  const rows = await dbListOaTemplates()
  const docs = rows
    .map((row) => ({ ...(row.payload as Partial<TemplateDoc>), id: row.id }))
    .filter((t) => t.deleted !== true)
  docs.sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0))
  return docs
}

export function useOATemplates() {
  const version = useStore(changes)
  const [listing] = useState(latestOnly)
  const [templates, setTemplates] = useState<ListedTemplate[]>([])
  const [loadedVersion, setLoadedVersion] = useState<number | null>(null)

  useEffect(() => {
    listing.run(listTemplates).then(
      (docs) => {
        if (docs === STALE) return
        setTemplates(docs)
        setLoadedVersion(version)
      },
      (e: unknown) => {
        console.error('[useOATemplates] list failed:', e)
        setLoadedVersion(version)
      },
    )
    return () => listing.drop()
  }, [listing, version])

  return { templates, loading: loadedVersion !== version }
}
