// Test builds only: the runners for one stored question, before the question workspace embeds them.

import { useEffect, useState } from 'react'
import { useParams } from 'react-router'
import { useFrameParts } from '@/core/frameParts'
import { dbGetQuestion } from '@/core/lib/db'
import { toQuestion, type Question } from '@/content'
import { CodeRunner } from './CodeRunner'
import { SqlRunner } from './grading/SqlRunner'

export default function E2eRunnerPage() {
  const { PageShell } = useFrameParts()
  const { section = '', slug = '' } = useParams()
  const [question, setQuestion] = useState<Question | null>(null)
  const [error, setError] = useState('')
  useEffect(() => {
    let current = true
    dbGetQuestion(slug, section).then(
      (row) => current && setQuestion(toQuestion(section, row)),
      (e: unknown) => current && setError(String(e)),
    )
    return () => {
      current = false
    }
  }, [section, slug])
  const sql = section === 'sql-practice' || (question?.setup ?? '') !== ''
  return (
    <PageShell title={question?.title ?? slug} fluid fill>
      {error ? (
        <p>{error}</p>
      ) : !question ? (
        <p>Loading…</p>
      ) : sql ? (
        <div className="h-[calc(100vh-190px)]">
          <SqlRunner question={question} section={section} />
        </div>
      ) : (
        <div className="h-[calc(100vh-190px)]">
          <CodeRunner
            question={question}
            section={section}
            languages={question.languages}
            starter={question.starter}
            visibleTests={question.visibleTests}
            hiddenTests={question.hiddenTests}
          />
        </div>
      )}
    </PageShell>
  )
}
