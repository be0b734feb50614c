import { useEffect, useRef, useState, type KeyboardEvent } from 'react'
import { chatAboutProblem, type ChatMessage } from './clients'

export const DEFAULT_COACH_SUGGESTIONS = [
  'Which data structure fits here?',
  'Why is my answer off by one?',
  'What edge cases am I missing?',
  'Is my approach the right complexity?',
]

const BANK_SUGGESTIONS: Record<string, string[]> = {
  aptitude: [
    'How do I set up this problem?',
    'Is there a faster trick for this?',
    'Where does my reasoning usually slip on these?',
    'Can you check my setup without giving the answer?',
  ],
  cs: [
    'Explain the core concept being tested here',
    'How do I decide between the options?',
    "What's a real-world example of this?",
    'Why would the obvious answer be wrong?',
  ],
  'dsa-technical': [
    'Explain the core concept being tested here',
    'How do I decide between the options?',
    "What's the intuition, not the formula?",
  ],
  'sql-practice': [
    'Which join fits this problem?',
    'Why might my query return duplicates?',
    'How do I handle ties here?',
    'Window function or GROUP BY for this?',
  ],
}

const OTHER_BANK_SUGGESTIONS = [
  'How do I approach this problem?',
  'What edge cases am I missing?',
  'Can you check my thinking so far?',
]

export const coachSuggestionsFor = (section: string) => BANK_SUGGESTIONS[section] ?? OTHER_BANK_SUGGESTIONS

export function providerLabel(provider: string): string {
  return provider.startsWith('echo') ? 'AI not configured — showing offline stub' : `assisted by ${provider}`
}

export interface CoachQuestion {
  title?: string
  difficulty?: string
  statement?: string
  hints?: string[] | string
}

export function AiCoachPanel({
  question,
  language,
  source,
  signedIn,
  solution,
  suggestions = DEFAULT_COACH_SUGGESTIONS,
}: {
  question: CoachQuestion
  language?: string
  source?: string
  signedIn: boolean
  solution?: string
  suggestions?: string[]
}) {
  const [messages, setMessages] = useState<ChatMessage[]>([])
  const [input, setInput] = useState('')
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState('')
  const [provider, setProvider] = useState<string | null>(null)
  // state updates land after the next render; a second Enter in the same tick must still see the
  // request as running
  const sending = useRef(false)
  const list = useRef<HTMLDivElement>(null)

  useEffect(() => {
    list.current?.scrollTo?.({ top: list.current.scrollHeight })
  }, [messages.length, busy])

  if (!signedIn) return <p className="p-4 text-sm">Sign in to use AI Help on your solution.</p>

  const send = (raw: string) => {
    const text = raw.trim()
    if (!text || sending.current) return
    sending.current = true
    const next = [...messages, { role: 'user' as const, text }]
    setMessages(next)
    setInput('')
    setError('')
    setBusy(true)
    chatAboutProblem({ ...question, solution, language, source, messages: next })
      .then(
        (answer) => {
          setMessages((m) => [...m, { role: 'assistant', text: answer.reply }])
          setProvider(answer.provider ?? null)
        },
        (e: unknown) => {
          const message = e instanceof Error && e.message ? e.message : "Couldn't reach the AI coach."
          setError(`${message} — your message is still above, send another to retry.`)
        },
      )
      .finally(() => {
        sending.current = false
        setBusy(false)
      })
  }

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault()
      send(input)
    }
  }

  return (
    <div className="flex h-full min-h-0 flex-col gap-3 p-4">
      <div className="flex items-start justify-between gap-2">
        <p className="text-sm text-[var(--text)]">
          Chat about this problem — approach, edge cases, or bugs in your current code. The coach nudges, it won't hand
          you the full solution.
        </p>
        {messages.length > 0 && (
          <button
            type="button"
            title="Start a fresh conversation"
            className="text-xs text-[var(--blue)]"
            onClick={() => {
              setMessages([])
              setError('')
              setProvider(null)
            }}
          >
            Reset
          </button>
        )}
      </div>
      <div ref={list} className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto" aria-live="polite">
        {messages.map((m, i) => (
          <div
            key={i}
            className={`max-w-[85%] rounded-xl px-3 py-2 text-sm whitespace-pre-wrap ${m.role === 'user' ? 'self-end bg-[var(--blue-fill)] text-white' : 'self-start bg-[var(--surface-2)] text-[var(--text-h)]'}`}
          >
            {m.text}
          </div>
        ))}
        {busy && <div className="self-start rounded-xl bg-[var(--surface-2)] px-3 py-2 text-sm">Thinking…</div>}
      </div>
      {messages.length === 0 && (
        <div className="flex flex-wrap gap-2">
          {suggestions.map((s) => (
            <button
              key={s}
              type="button"
              className="rounded-full border border-[var(--line)] px-3 py-1 text-xs"
              onClick={() => send(s)}
            >
              {s}
            </button>
          ))}
        </div>
      )}
      {error && (
        <p role="alert" className="text-xs text-red-500">
          {error}
        </p>
      )}
      {provider && <p className="text-[11px] text-[var(--text-soft)]">{providerLabel(provider)}</p>}
      <div className="flex items-end gap-2">
        <textarea
          className="min-h-[40px] flex-1 resize-none rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm"
          placeholder="Ask about this problem… (Enter to send, Shift+Enter for newline)"
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button
          type="button"
          className="rounded-lg bg-[var(--blue-fill)] px-3 py-2 text-sm text-white"
          onClick={() => send(input)}
          disabled={busy}
        >
          Send
        </button>
      </div>
    </div>
  )
}
