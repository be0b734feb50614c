import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react'
import { createPortal } from 'react-dom'
import { useNavigate } from 'react-router'
import { ChevronRight, Search, X } from 'lucide-react'
import { dbSearch } from '@/core/lib/db'
import { useMediaQuery } from '@/core/mediaQuery'
import { useDismiss } from '@/core/useDismiss'
import { panelStyle, useAnchoredPlacement } from './ui/anchoredPlacement'
import {
  buildSearchQuery,
  difficultyChip,
  dropdownPlacement,
  searchTarget,
  sectionBadge,
  toSearchMatch,
  type SearchMatch,
} from './searchQuery'

export const SEARCH_DEBOUNCE_MS = 150
export const MAX_MATCHES = 8
const FOCUS_DELAY_MS = 380

export interface GlobalSearchProps {
  /** Expanded width in px; without it the box takes 260 px and may grow to 320 px. */
  width?: number
  placeholder?: string
  className?: string
}

export function GlobalSearch({ width, placeholder = 'Search topics…', className = '' }: GlobalSearchProps) {
  const navigate = useNavigate()
  const wide = useMediaQuery('(min-width: 640px)')
  const [query, setQuery] = useState('')
  const [matches, setMatches] = useState<SearchMatch[]>([])
  const [focused, setFocused] = useState(false)
  const [searching, setSearching] = useState(false)
  const [finishedEmpty, setFinishedEmpty] = useState(false)
  const [highlight, setHighlight] = useState(-1)
  const [expanded, setExpanded] = useState(false)
  const seq = useRef(0)
  const debounce = useRef<ReturnType<typeof setTimeout> | null>(null)
  const focusTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  const boxRef = useRef<HTMLDivElement>(null)
  const dropRef = useRef<HTMLDivElement>(null)
  const inputRef = useRef<HTMLInputElement>(null)

  const cancelDebounce = () => {
    if (debounce.current !== null) clearTimeout(debounce.current)
    debounce.current = null
  }

  useEffect(
    () => () => {
      cancelDebounce()
      if (focusTimer.current !== null) clearTimeout(focusTimer.current)
    },
    [],
  )

  const runSearch = useCallback(async (text: string) => {
    const q = buildSearchQuery(text)
    if (!q) {
      setMatches([])
      setFinishedEmpty(false)
      return
    }
    const mine = ++seq.current
    setSearching(true)
    try {
      const rows = await dbSearch(q)
      if (mine !== seq.current) return
      const next = (rows ?? []).slice(0, MAX_MATCHES).map(toSearchMatch)
      setMatches(next)
      setFinishedEmpty(next.length === 0)
      setHighlight(-1)
    } catch {
      if (mine !== seq.current) return
      setMatches([])
      setFinishedEmpty(true)
    } finally {
      if (mine === seq.current) setSearching(false)
    }
  }, [])

  const onChange = (text: string) => {
    setQuery(text)
    cancelDebounce()
    if (text.trim() === '') {
      seq.current++
      setMatches([])
      setSearching(false)
      setFinishedEmpty(false)
      return
    }
    debounce.current = setTimeout(() => {
      debounce.current = null
      void runSearch(text)
    }, SEARCH_DEBOUNCE_MS)
  }

  const open = () => {
    if (expanded) return
    setExpanded(true)
    if (focusTimer.current !== null) clearTimeout(focusTimer.current)
    focusTimer.current = setTimeout(() => inputRef.current?.focus(), FOCUS_DELAY_MS)
  }

  const close = useCallback(() => {
    cancelDebounce()
    seq.current++
    setFocused(false)
    setQuery('')
    setMatches([])
    setSearching(false)
    setFinishedEmpty(false)
    setHighlight(-1)
    setExpanded(false)
    inputRef.current?.blur()
  }, [])

  const openMatch = (match: SearchMatch) => {
    close()
    navigate(searchTarget(match))
  }

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault()
      setHighlight((h) => Math.min(h + 1, matches.length - 1))
    } else if (e.key === 'ArrowUp') {
      e.preventDefault()
      setHighlight((h) => Math.max(h - 1, -1))
    } else if (e.key === 'Enter') {
      e.preventDefault()
      const chosen = highlight >= 0 ? matches[highlight] : matches.length === 1 ? matches[0] : undefined
      if (chosen) {
        openMatch(chosen)
        return
      }
      const trimmed = query.trim()
      if (!trimmed) return
      close()
      navigate('/search?q=' + encodeURIComponent(trimmed))
    } else if (e.key === 'Escape') {
      e.preventDefault()
      close()
    }
  }

  const hasText = query.trim() !== ''
  const showDrop = expanded && focused && (matches.length > 0 || (searching && hasText) || (finishedEmpty && hasText))

  const pos = useAnchoredPlacement(boxRef, showDrop, dropdownPlacement, { top: 0, left: 0, width: 380 }, matches)

  // A press elsewhere ends the focus; an empty box also folds away, a typed text stays in the field.
  useDismiss(
    expanded,
    (target) => !!(boxRef.current?.contains(target) || dropRef.current?.contains(target)),
    () => {
      setFocused(false)
      if (inputRef.current && inputRef.current.value.trim() === '') {
        setExpanded(false)
        setHighlight(-1)
      }
    },
  )

  const boxStyle = expanded
    ? width !== undefined
      ? { width }
      : { width: 260, maxWidth: 320, flexGrow: 1 }
    : { width: 40 }

  return (
    <>
      <div
        ref={boxRef}
        className={`relative flex h-10 shrink-0 items-center overflow-hidden rounded-xl border ${className}`}
        style={{
          ...boxStyle,
          background: 'var(--surface)',
          borderColor: focused ? 'color-mix(in srgb, var(--blue) 60%, var(--line))' : 'var(--line)',
          transition: 'width 420ms cubic-bezier(0.22, 1, 0.36, 1), border-color .15s',
        }}
      >
        {expanded ? (
          <span className="flex w-10 shrink-0 items-center justify-center" style={{ color: 'var(--text-soft)' }}>
            <Search size={16} />
          </span>
        ) : (
          <span
            role="button"
            tabIndex={0}
            aria-label="Open search"
            className="flex h-10 w-10 shrink-0 cursor-pointer items-center justify-center"
            style={{ color: 'var(--ink)' }}
            onClick={open}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault()
                open()
              }
            }}
          >
            <Search size={16} />
          </span>
        )}
        {expanded && (
          <>
            <input
              ref={inputRef}
              type="text"
              value={query}
              placeholder={placeholder}
              aria-label={placeholder}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              className="min-w-0 flex-1 bg-transparent pr-2 text-sm outline-none"
              // the box draws the focus, not the bare field inside it
              style={{ color: 'var(--ink)', outline: 'none', animation: 'quarn-search-in 200ms ease 180ms both' }}
              onChange={(e) => onChange(e.target.value)}
              onFocus={() => setFocused(true)}
              onKeyDown={onKeyDown}
            />
            {query !== '' && (
              <button
                type="button"
                aria-label="Clear search"
                className="mr-2 flex h-6 w-6 shrink-0 items-center justify-center rounded-md"
                style={{ color: 'var(--text-soft)' }}
                onMouseDown={(e) => e.preventDefault()}
                onClick={close}
              >
                <X size={14} />
              </button>
            )}
          </>
        )}
      </div>
      {showDrop &&
        createPortal(
          <div
            ref={dropRef}
            role="listbox"
            aria-label="Search results"
            className="dropdown-pop fixed overflow-hidden rounded-xl border"
            style={panelStyle(pos)}
          >
            {matches.length === 0 ? (
              <div className="px-4 py-3 text-sm" style={{ color: 'var(--text-soft)' }}>
                {searching ? (
                  'Searching…'
                ) : (
                  <>
                    No results for <em style={{ color: 'var(--ink)' }}>"{query}"</em>
                  </>
                )}
              </div>
            ) : (
              <>
                <ul role="presentation" className="max-h-96 overflow-y-auto py-1">
                  {matches.map((m, i) => {
                    const badge = sectionBadge(m.section)
                    const chip = difficultyChip(m.difficulty)
                    return (
                      <li
                        key={`${m.section}/${m.slug}`}
                        role="option"
                        aria-selected={i === highlight}
                        className="flex cursor-pointer items-center gap-2.5 px-3 py-2 text-sm"
                        style={{ background: i === highlight ? 'var(--surface-2)' : undefined }}
                        onMouseEnter={() => setHighlight(i)}
                        onMouseDown={(e) => {
                          e.preventDefault()
                          openMatch(m)
                        }}
                      >
                        <span
                          className="shrink-0 rounded px-1.5 py-0.5 text-[10px] font-bold"
                          style={{ color: badge.color, background: badge.background }}
                        >
                          {badge.label}
                        </span>
                        <span className="min-w-0 flex-1 truncate" style={{ color: 'var(--ink)' }}>
                          {m.title}
                        </span>
                        {m.topic && m.topic !== 'General' && wide && (
                          <span className="truncate text-xs" style={{ color: 'var(--text-soft)', maxWidth: 90 }}>
                            {m.topic}
                          </span>
                        )}
                        <span
                          className="shrink-0 rounded px-1.5 py-0.5 text-[10px] font-semibold"
                          style={{ color: chip.color, background: chip.background }}
                        >
                          {chip.label}
                        </span>
                        <ChevronRight size={14} style={{ color: 'var(--text-soft)' }} />
                      </li>
                    )
                  })}
                </ul>
                <div
                  className="flex gap-3 border-t px-3 py-1.5 text-[11px]"
                  style={{ borderColor: 'var(--line)', color: 'var(--text-soft)' }}
                >
                  <span>
                    <kbd>↑↓</kbd> navigate
                  </span>
                  <span>
                    <kbd>↵</kbd> open
                  </span>
                  <span>
                    <kbd>Esc</kbd> close
                  </span>
                </div>
              </>
            )}
          </div>,
          document.body,
        )}
    </>
  )
}
