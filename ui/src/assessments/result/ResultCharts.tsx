// The four analysis cards of the result page: solve rate per topic, solved per difficulty, time per
// question and the score over past attempts.

import type { ReactNode } from 'react'
import {
  Bar,
  BarChart,
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  PolarAngleAxis,
  PolarGrid,
  PolarRadiusAxis,
  Radar,
  RadarChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from '../oa'
import type { ScoreRecord } from '../oaEngine'
import type { HistoryPoint } from './resultModel'
import { Muted, Section } from './parts'

const AXIS = { fontSize: 11, fill: 'var(--text-soft)' }
const TOOLTIP = { contentStyle: { background: 'var(--surface)', borderColor: 'var(--line)', fontSize: 12 } }

/** A title of at most 14 characters as it is, a longer one cut to 12 and "…". */
export function shortTitle(title: string): string {
  return title.length > 14 ? `${title.slice(0, 12)}…` : title
}

function ChartBox({ children }: { children: ReactNode }) {
  return (
    <div style={{ width: '100%', height: 220 }}>
      <ResponsiveContainer width="100%" height="100%">
        {children as never}
      </ResponsiveContainer>
    </div>
  )
}

export function TopicCard({ topics }: { topics: ScoreRecord['topicBreakdown'] }) {
  return (
    <Section title="Topic solve-rate" subtitle="Weakness analysis" testId="oa-topic-card">
      {topics.length === 0 && <Muted>No topic data.</Muted>}
      {topics.length >= 3 && (
        <div data-testid="oa-topic-radar">
          <ChartBox>
            <RadarChart data={topics} outerRadius="75%">
              <PolarGrid stroke="var(--line)" />
              <PolarAngleAxis dataKey="topic" tick={AXIS} />
              <PolarRadiusAxis domain={[0, 100]} tick={false} axisLine={false} />
              <Radar dataKey="solveRate" name="Solve rate" stroke="#4f6bff" fill="#4f6bff" fillOpacity={0.35} />
              <Tooltip {...TOOLTIP} />
            </RadarChart>
          </ChartBox>
        </div>
      )}
      {topics.length > 0 && topics.length < 3 && (
        <ul className="flex flex-col gap-3" data-testid="oa-topic-bars">
          {topics.map((t) => (
            <li key={t.topic}>
              <div className="flex justify-between text-sm" style={{ color: 'var(--ink)' }}>
                <span>{t.topic}</span>
                <span>{t.solveRate}%</span>
              </div>
              <div className="mt-1 h-2 rounded-full" style={{ background: 'var(--line)' }}>
                <div
                  className="h-2 rounded-full"
                  style={{ width: `${t.solveRate}%`, background: t.solveRate > 60 ? '#16a34a' : '#f59e0b' }}
                />
              </div>
            </li>
          ))}
        </ul>
      )}
    </Section>
  )
}

export function DifficultyCard({ rows }: { rows: ScoreRecord['difficultyBreakdown'] }) {
  const data = rows.map((r) => ({ difficulty: r.difficulty, Solved: r.solved, Unsolved: r.total - r.solved }))
  return (
    <Section title="Difficulty breakdown" testId="oa-difficulty-card">
      <ChartBox>
        <BarChart data={data}>
          <CartesianGrid strokeDasharray="3 3" stroke="var(--line)" />
          <XAxis dataKey="difficulty" tick={AXIS} />
          <YAxis allowDecimals={false} tick={AXIS} />
          <Tooltip {...TOOLTIP} />
          <Legend wrapperStyle={{ fontSize: 12 }} />
          <Bar dataKey="Solved" stackId="d" fill="#16a34a" />
          <Bar dataKey="Unsolved" stackId="d" fill="#ef4444" />
        </BarChart>
      </ChartBox>
    </Section>
  )
}

export function TimeCard({ questions }: { questions: ScoreRecord['perQuestion'] }) {
  const data = questions.map((q, i) => ({
    name: `Q${i + 1}`,
    title: shortTitle(q.title),
    minutes: Math.round((q.timeSpentMs / 60_000) * 10) / 10,
  }))
  return (
    <Section title="Time per problem" subtitle="Minutes spent on each question" testId="oa-time-card">
      <ChartBox>
        <BarChart data={data}>
          <CartesianGrid strokeDasharray="3 3" stroke="var(--line)" />
          <XAxis dataKey="name" tick={AXIS} />
          <YAxis tick={AXIS} />
          <Tooltip
            {...TOOLTIP}
            labelFormatter={(_label, payload) => String(payload?.[0]?.payload?.title ?? '')}
            formatter={(value) => [`${String(value)} min`, 'Time']}
          />
          <Bar dataKey="minutes" fill="#4f6bff" />
        </BarChart>
      </ChartBox>
    </Section>
  )
}

export function HistoryCard({ points }: { points: HistoryPoint[] }) {
  return (
    <Section title="Vs past OAs" subtitle="Score % over time" testId="oa-history-card">
      {points.length < 2 ? (
        <Muted>Finish more OAs to compare.</Muted>
      ) : (
        <ChartBox>
          <LineChart data={points}>
            <CartesianGrid strokeDasharray="3 3" stroke="var(--line)" />
            <XAxis dataKey="label" tick={AXIS} />
            <YAxis domain={[0, 100]} tick={AXIS} />
            <Tooltip {...TOOLTIP} />
            <Line type="monotone" dataKey="score" name="Score %" stroke="#4f6bff" strokeWidth={2} />
          </LineChart>
        </ChartBox>
      )}
    </Section>
  )
}
