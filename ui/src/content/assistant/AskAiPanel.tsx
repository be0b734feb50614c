import { Check, Copy, Maximize2, Minimize2, RotateCcw, Send, X } from 'lucide-react'
import { useEffect, useRef, useState, type KeyboardEvent } from 'react'
import Markdown from 'react-markdown'
import rehypeHighlight from 'rehype-highlight'
import remarkGfm from 'remark-gfm'
import { useShortcuts } from '@/core/shortcuts'
import { askAboutTopic, type ChatMessage } from './clients'

const COPIED_MS = 1400
const INPUT_MAX_PX = 120

export function askSuggestions(subject?: string, topic?: string): string[] {
  const what = subject || 'this topic'
  return [
    topic ? `Explain "${topic}" in simple terms` : `Give me a quick overview of ${what}`,
    'Walk me through a concrete example',
    `Common interview questions on ${subject || 'this'}`,
  ]
}

function AssistantMessage({ text }: { text: string }) {
  const [copied, setCopied] = useState(false)
  const timer = useRef(0)
  useEffect(() => () => window.clearTimeout(timer.current), [])
  const copy = () =>
    navigator.clipboard?.writeText(text).then(
      () => {
        setCopied(true)
        window.clearTimeout(timer.current)
        timer.current = window.setTimeout(() => setCopied(false), COPIED_MS)
      },
      () => undefined,
    )
  return (
    <div className="ask-ai__msg ask-ai__msg--assistant" tabIndex={0}>
      <div className="ask-ai__msg-head">
        <span>Quarn AI</span>
        <button
          type="button"
          className="ask-ai__copy"
          aria-label="Copy reply"
          title="Copy reply"
          onClick={() => void copy()}
        >
          {copied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}
          {copied ? 'Copied' : null}
        </button>
      </div>
      <div className="md-note">
        <Markdown remarkPlugins={[remarkGfm]} rehypePlugins={[[rehypeHighlight, { detect: false }]]}>
          {text}
        </Markdown>
      </div>
    </div>
  )
}

export function AskAiPanel({
  open,
  onClose,
  subject,
  topic,
}: {
  open: boolean
  onClose: () => void
  subject?: string
  topic?: string
}) {
  const [messages, setMessages] = useState<ChatMessage[]>([])
  const [input, setInput] = useState('')
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState('')
  const [expanded, setExpanded] = useState(false)
  // a second Enter before the re-render must still see the request as running
  const sending = useRef(false)
  const field = useRef<HTMLTextAreaElement>(null)
  const list = useRef<HTMLDivElement>(null)

  useEffect(() => {
    list.current?.scrollTo?.({ top: list.current.scrollHeight })
  }, [messages.length, busy])

  const close = () => {
    setExpanded(false)
    onClose()
  }

  useShortcuts([{ keys: 'Escape', anyModifiers: true, run: close, typing: true, preventDefault: false }], {
    enabled: open,
  })

  if (!open) return null

  const ask = (conversation: ChatMessage[]) => {
    sending.current = true
    setBusy(true)
    setError('')
    askAboutTopic({ subject, topic, messages: conversation })
      .then(
        (answer) => setMessages((m) => [...m, { role: 'assistant', text: answer.reply }]),
        (e: unknown) => setError(e instanceof Error && e.message ? e.message : "Couldn't reach the AI. Try again."),
      )
      .finally(() => {
        sending.current = false
        setBusy(false)
      })
  }

  const send = (raw: string) => {
    const text = raw.trim()
    if (!text || sending.current) return
    const next = [...messages, { role: 'user' as const, text }]
    setMessages(next)
    setInput('')
    if (field.current) field.current.style.height = ''
    ask(next)
  }

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault()
      send(input)
    }
  }

  const what = subject || 'this topic'
  return (
    <div role="dialog" aria-label="Ask AI" className={expanded ? 'ask-ai ask-ai--expanded' : 'ask-ai'}>
      <header className="ask-ai__head">
        <div className="min-w-0">
          <strong>Ask AI</strong>
          {topic && <span className="ask-ai__topic">{topic}</span>}
        </div>
        <div className="flex items-center gap-1">
          {messages.length > 0 && (
            <button
              type="button"
              aria-label="New conversation"
              title="New conversation"
              onClick={() => {
                setMessages([])
                setError('')
                field.current?.focus()
              }}
            >
              <RotateCcw size={14} aria-hidden />
            </button>
          )}
          <button
            type="button"
            aria-label={expanded ? 'Collapse' : 'Expand'}
            title={expanded ? 'Collapse' : 'Expand'}
            onClick={() => setExpanded((x) => !x)}
          >
            {expanded ? <Minimize2 size={14} aria-hidden /> : <Maximize2 size={14} aria-hidden />}
          </button>
          <button type="button" aria-label="Close" title="Close" onClick={close}>
            <X size={14} aria-hidden />
          </button>
        </div>
      </header>
      <div ref={list} className="ask-ai__list">
        {messages.length === 0 && (
          <div className="ask-ai__empty">
            <p className="font-semibold">Stuck on something?</p>
            <p>Ask anything about {what} — answered here, not in a new tab.</p>
            <div className="flex flex-col gap-1.5">
              {askSuggestions(subject, topic).map((s) => (
                <button key={s} type="button" className="ask-ai__chip" onClick={() => send(s)}>
                  {s}
                </button>
              ))}
            </div>
          </div>
        )}
        {messages.map((m, i) =>
          m.role === 'assistant' ? (
            <AssistantMessage key={i} text={m.text} />
          ) : (
            <div key={i} className="ask-ai__msg ask-ai__msg--user">
              {m.text}
            </div>
          ),
        )}
        {busy && (
          <div className="ask-ai__msg ask-ai__msg--assistant">
            <div className="ask-ai__msg-head">
              <span>Quarn AI</span>
            </div>
            <span className="ask-ai__typing" role="status" aria-label="Thinking">
              <i />
              <i />
              <i />
            </span>
          </div>
        )}
        {error && (
          <div role="alert" className="ask-ai__error">
            {error}
            <button type="button" onClick={() => messages.length > 0 && !sending.current && ask(messages)}>
              Retry
            </button>
          </div>
        )}
      </div>
      <div className="ask-ai__foot">
        <div className="flex items-end gap-2">
          <textarea
            ref={field}
            rows={1}
            value={input}
            placeholder={`Ask about ${what}…`}
            onChange={(e) => {
              setInput(e.target.value)
              e.target.style.height = 'auto'
              e.target.style.height = `${Math.min(INPUT_MAX_PX, e.target.scrollHeight)}px`
            }}
            onKeyDown={onKeyDown}
          />
          <button type="button" aria-label="Send" title="Send (Enter)" onClick={() => send(input)}>
            <Send size={14} aria-hidden />
          </button>
        </div>
        <p>Enter to send · Shift+Enter for a new line</p>
      </div>
    </div>
  )
}
