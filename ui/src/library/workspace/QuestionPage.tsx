import { useEffect, useState } from 'react'
import { useParams } from 'react-router'
import { QuestionPageSkeleton } from '@/core/components/Skeleton'
import { dbGetQuestion, dbListSection } from '@/core/lib/db'
import { toListItem, toQuestion, type Question, type QuestionListItem } from '@/content'
import { QuestionShell } from './QuestionShell'
import { loadErrorText, sectionRecord } from './sections'

export const UNREADABLE_QUESTION_TEXT = "This question's document could not be read."

function buildQuestion(section: string, row: Parameters<typeof toQuestion>[1]): Question {
  try {
    return toQuestion(section, row)
  } catch (error) {
    console.error('[QuestionPage] unreadable question:', row.slug, error)
    throw new Error(UNREADABLE_QUESTION_TEXT)
  }
}

type Loaded = { at: string; question: Question | null; error: string | null }

export default function QuestionPage() {
  const { section = '', slug = '' } = useParams()
  const at = `${section}\n${slug}`
  const [loaded, setLoaded] = useState<Loaded>({ at, question: null, error: null })
  const [list, setList] = useState<{ section: string; items: QuestionListItem[] }>({ section, items: [] })

  useEffect(() => {
    // an answer for a route the user has already left is dropped
    let current = true
    // building the model is part of the load: whatever fails in it reaches the error state too
    dbGetQuestion(slug, section)
      .then((row) => buildQuestion(section, row))
      .then(
        (question) => current && setLoaded({ at, question, error: null }),
        (error: unknown) => current && setLoaded({ at, question: null, error: loadErrorText(error) }),
      )
    return () => {
      current = false
    }
  }, [at, section, slug])

  useEffect(() => {
    let current = true
    dbListSection(section)
      .then((rows) => rows.map((row) => toListItem(section, row)))
      .then(
        (items) => current && setList({ section, items }),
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
        <p role="alert" className="text-sm text-[var(--red)]">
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
