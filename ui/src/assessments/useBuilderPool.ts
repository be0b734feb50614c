// The questions the builder's open bank offers: the bank's section loaded (and, for a group tab,
// every source's, for their counts), LeetCode's essential list, the filters applied, and the
// solved and attempted marks.

import { useEffect, useMemo, useState } from 'react'
import { loadPlaylist, useBankProgress } from '@/content'
import { BANK_TABS, bankByKey, bankItems, leetCodeSubset, problemSlug, type BuilderState } from './builderModel'
import { filterPool } from './oaEngine'
import { getSectionEntries, useSectionBank } from './useOATemplates'

function useEssentialSlugs(): ReadonlySet<string> {
  const [slugs, setSlugs] = useState<ReadonlySet<string>>(new Set())
  useEffect(() => {
    let current = true
    loadPlaylist('leetcode-essential')
      .then((lectures) => {
        if (!current) return
        const found = new Set<string>()
        for (const l of lectures) {
          const slug = problemSlug(l.problemUrl)
          if (slug) found.add(slug)
        }
        setSlugs(found)
      })
      .catch((e: unknown) => console.warn('[OABuilder] essential list unavailable:', e))
    return () => {
      current = false
    }
  }, [])
  return slugs
}

export function useBuilderPool({ bank, filters, lcFilter }: BuilderState) {
  const current = bankByKey(bank)
  const tab = BANK_TABS.find((t) => t.banks.includes(bank)) ?? BANK_TABS[0]
  // the open tab's section, and for a group tab every source, to show their counts
  const loadingSection = useSectionBank(current.section)
  const [a, b = a, c = a] = [...new Set(tab.banks.map((key) => bankByKey(key).section))]
  useSectionBank(a)
  useSectionBank(b)
  useSectionBank(c)
  const progress = useBankProgress(current.section)
  const essential = useEssentialSlugs()

  const all = useMemo(() => {
    const items = bankItems(bank, getSectionEntries(current.section))
    return current.source === 'LeetCode' ? leetCodeSubset(items, lcFilter, essential) : items
    // the cache's items change when the section's load ends, which `loadingSection` tells
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bank, current.section, current.source, lcFilter, essential, loadingSection])

  const ratingMin = filters.ratingMin.trim() === '' ? null : Number(filters.ratingMin)
  const ratingMax = filters.ratingMax.trim() === '' ? null : Number(filters.ratingMax)
  const filtered = useMemo(() => {
    const q = filters.search.trim().toLowerCase()
    return filterPool(all, {
      difficulties: filters.difficulties,
      topics: filters.topics,
      companies: filters.companies,
      ratingMin,
      ratingMax,
    }).filter((item) => q === '' || item.title.toLowerCase().includes(q) || item.slug.includes(q))
  }, [all, filters, ratingMin, ratingMax])

  return { current, tab, loadingSection, progress, all, filtered }
}

export type BuilderPool = ReturnType<typeof useBuilderPool>
