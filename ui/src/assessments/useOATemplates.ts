// Saved assessment templates: creating, listing and deleting them. A template is written once and
// never edited; deleting saves it again marked deleted. Every list on the page reloads when any
// template is created or deleted.

import { useCallback, useEffect, useState, useSyncExternalStore } from 'react'
import { dbListOaTemplates, dbSaveOaTemplate } from '@/core/lib/db'
import { newId, type TemplateDoc } from './attemptModel'

export { getSectionEntries, useSectionBank } from './questionBankLocal'

// the page-wide change counter and its listeners
let changes = 0
const listeners = new Set<() => void>()

function changed() {
  changes++
  for (const listener of [...listeners]) listener()
}

function subscribe(listener: () => void) {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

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

export function useOATemplates() {
  const version = useSyncExternalStore(subscribe, () => changes)
  const [templates, setTemplates] = useState<ListedTemplate[]>([])
  const [loadedVersion, setLoadedVersion] = useState<number | null>(null)

  useEffect(() => {
    let current = true
    dbListOaTemplates()
      .then((rows) => {
        if (!current) return
        const docs = rows
          .map((row) => ({ ...(row.payload as Partial<TemplateDoc>), id: row.id }))
          .filter((t) => t.deleted !== true)
        docs.sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0))
        setTemplates(docs)
      })
      .catch((e: unknown) => {
        if (current) console.error('[useOATemplates] list failed:', e)
      })
      .finally(() => {
        if (current) setLoadedVersion(version)
      })
    return () => {
      current = false
    }
  }, [version])

  return { templates, loading: loadedVersion !== version }
}
