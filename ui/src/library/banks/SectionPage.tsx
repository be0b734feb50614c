import { useEffect, useState } from 'react'
import { useParams } from 'react-router'
import { RevisionLoader } from '@/core/components/RevisionLoader'
import { useFrameParts } from '@/core/frameParts'
import { dbListSection } from '@/core/lib/db'
import { toListItem, bankTitle } from '@/content'
import { BankList } from './BankList'

interface Tab {
  label: string
  section: string
  topic?: string
}

const SQL_TAB: Tab = { label: 'SQL', section: 'sql-practice' }

// The fundamentals bank reads best one topic at a time, with the SQL practice bank beside them.
function CsTabs() {
  const [tabs, setTabs] = useState<Tab[] | null>(null)
  const [selected, setSelected] = useState(0)
  useEffect(() => {
    let current = true
    const build = (topics: string[]) =>
      current && setTabs([...topics.map((t) => ({ label: t, section: 'cs', topic: t })), SQL_TAB])
    dbListSection('cs').then(
      (rows) => build([...new Set(rows.map((r) => toListItem('cs', r).topic))].sort()),
      () => build([]),
    )
    return () => {
      current = false
    }
  }, [])
  if (!tabs) return <RevisionLoader label="Loading questions…" size={64} minHeight="280px" />
  const tab = tabs[Math.min(selected, tabs.length - 1)]
  return (
    <div className="flex flex-col gap-4">
      <div role="tablist" aria-label="Topics" className="flex flex-wrap gap-1 border-b border-[var(--line)]">
        {tabs.map((t, i) => (
          <button
            key={t.label + t.section}
            type="button"
            role="tab"
            aria-selected={t === tab}
            onClick={() => setSelected(i)}
            className={`-mb-px border-b-2 px-3 py-2 text-sm ${t === tab ? 'border-[var(--blue)] font-semibold text-[var(--text-h)]' : 'border-transparent'}`}
          >
            {t.label}
          </button>
        ))}
      </div>
      <BankList key={`${tab.section}:${tab.topic ?? ''}`} section={tab.section} topicFilter={tab.topic} />
    </div>
  )
}

export default function SectionPage() {
  const { section = '' } = useParams()
  const { PageShell } = useFrameParts()
  return (
    <PageShell title={bankTitle(section)}>
      {section === 'cs' ? <CsTabs /> : <BankList key={section} section={section} />}
    </PageShell>
  )
}
