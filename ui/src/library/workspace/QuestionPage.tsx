import { useEffect, useState } from 'react'
import { useParams } from 'react-router'
import { QuestionPageSkeleton } from '@/core/components/Skeleton'
import { dbGetQuestion, dbListSection } from '@/core/lib/db'
import { toListItem, toQuestion, type Question, type QuestionListItem } from '@/library'
import { QuestionShell } from './QuestionShell'
import { loadErrorText, sectionRecord } from './sections'

type Loaded = { at: string; question: Question | null; error: string | null }

export default function QuestionPage() {
  const { section = '', slug = '' } = useParams()
  const at = `${section}\n${slug}`
  const [loaded, setLoaded] = useState<Loaded>({ at, question: null, error: null })
  const [list, setList] = useState<{ section: string; items: QuestionListItem[] }>({ section, items: [] })

  useEffect(() => {
    // an answer for a route the user has already left is dropped
    let current = true
    dbGetQuestion(slug, section).then(
      (row) => current && setLoaded({ at, question: toQuestion(section, row), error: null }),
      (error: unknown) => current && setLoaded({ at, question: null, error: loadErrorText(error) }),
    )
    return () => {
      current = false
    }
  }, [at, section, slug])

  useEffect(() => {
    let current = true
    dbListSection(section).then(
      (rows) => current && setList({ section, items: rows.map((row) => toListItem(section, row)) }),
      () => current && setList({ section, items: [] }),
    )
    return () => {
      current = false
    }
  }, [section])

  const shown = loaded.at === at ? loaded : { at, question: null, error: null }
  if (shown.error !== null)
    return (
      <div className="p-8">
        <p role="alert" className="text-sm text-[#ef4444]">
          {shown.error}
        </p>
      </div>
    )
  if (!shown.question) return <QuestionPageSkeleton />
  return (
    <QuestionShell
      section={sectionRecord(section)}
      question={shown.question}
      allQuestions={list.section === section ? list.items : []}
    />
  )
}
