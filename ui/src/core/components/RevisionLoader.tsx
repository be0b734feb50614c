import { useEffect, useState, type CSSProperties, type ReactNode } from 'react'
import { Pencil } from 'lucide-react'
import { usePrefersReducedMotion } from '../mediaQuery'

export const LOADER_VARIANTS = ['flashcards', 'notebook', 'bookmark', 'pencil', 'highlighter', 'checklist'] as const
export type LoaderVariant = (typeof LOADER_VARIANTS)[number]

export const LOADER_MESSAGES = [
  'Preparing your study session…',
  'Loading your revision…',
  'Organizing your notes…',
  'Fetching practice problems…',
  'Building your workspace…',
  'Almost ready…',
  'Syncing your progress…',
  'Loading your interview archive…',
  'Preparing your coding environment…',
  'Restoring your workspace…',
]

export const MESSAGE_INTERVAL_MS = 2800

export interface RevisionLoaderProps {
  label?: string
  size?: number
  minHeight?: string
  variant?: string
}

function randomIndex(length: number): number {
  return Math.floor(Math.random() * length)
}

const STYLE = `
.rvl-root { display: flex; flex-direction: column; align-items: center; justify-content: center; width: 100%; gap: 22px; animation: rvl-fade-kf .3s ease both; }
.rvl-root[data-rvl-paused] * { animation-play-state: paused !important; }
.rvl-msg { font-size: 13px; color: var(--text-soft); margin: 0; animation: rvl-fade-kf .35s ease both; }
.rvl-still, .rvl-still .rvl-msg { animation: none; }
.rvl-fade { animation: rvl-fade-kf .4s ease both; }
.rvl-fig { position: relative; flex-shrink: 0; }
.rvl-bar { position: absolute; height: 4px; border-radius: 2px; background: color-mix(in srgb, var(--text-soft) 35%, transparent); }
.rvl-static { position: relative; box-sizing: border-box; border: 1px solid var(--line); background: color-mix(in srgb, var(--purple) 12%, var(--surface)); }
.rvl-card { position: absolute; left: 10%; right: 10%; height: 58%; transform-style: preserve-3d; animation: rvl-card-flip-kf 3.3s cubic-bezier(.45,.05,.25,1) infinite; }
.rvl-face { position: absolute; inset: 0; border-radius: 10%; backface-visibility: hidden; -webkit-backface-visibility: hidden; box-sizing: border-box; border: 1px solid var(--line); }
.rvl-face--front { background: color-mix(in srgb, var(--purple) 16%, var(--surface)); }
.rvl-face--back { background: color-mix(in srgb, var(--blue) 18%, var(--surface)); transform: rotateY(180deg); }
.rvl-cover { position: absolute; left: 18%; right: 12%; top: 14%; bottom: 14%; border-radius: 6%; background: color-mix(in srgb, var(--purple) 14%, var(--surface)); border: 1px solid var(--line); perspective: 600px; }
.rvl-spine { position: absolute; left: 0; top: 0; bottom: 0; width: 6%; background: var(--purple); border-radius: 4px 0 0 4px; }
.rvl-page { position: absolute; left: 24%; right: 0; top: 4%; bottom: 4%; background: var(--surface); border: 1px solid var(--line); border-radius: 0 6% 6% 0; transform-origin: left center; animation: rvl-page-turn-kf 3.2s cubic-bezier(.45,.05,.25,1) infinite; }
.rvl-sheet { position: absolute; left: 16%; right: 16%; top: 34%; bottom: 14%; border-radius: 8%; background: var(--surface); border: 1px solid var(--line); }
.rvl-ribbon { position: absolute; left: 44%; width: 12%; top: 8%; height: 42%; background: #eab308; clip-path: polygon(0 0, 100% 0, 100% 100%, 50% 78%, 0 100%); animation: rvl-bookmark-kf 3s cubic-bezier(.45,.05,.25,1) infinite; }
.rvl-check { position: absolute; inset: 0; }
.rvl-check path { fill: none; stroke: var(--green); stroke-width: 8; stroke-linecap: round; stroke-linejoin: round; stroke-dasharray: 80; animation: rvl-check-draw-kf 3s cubic-bezier(.45,.05,.25,1) infinite; }
.rvl-pencil { position: absolute; top: 46%; left: 18%; color: var(--purple); animation: rvl-pencil-move-kf 3s cubic-bezier(.45,.05,.25,1) infinite; }
.rvl-line { position: absolute; left: 8%; right: 8%; border-radius: 3px; background: color-mix(in srgb, var(--text-soft) 22%, transparent); overflow: hidden; }
.rvl-highlight { position: absolute; inset: 0; background: #facc15; transform-origin: left center; animation: rvl-highlight-kf 2.8s cubic-bezier(.45,.05,.25,1) infinite; }
.rvl-row { position: absolute; left: 12%; right: 12%; display: flex; align-items: center; gap: 8%; }
.rvl-box { box-sizing: border-box; border: 2px solid var(--line-strong); border-radius: 22%; display: flex; align-items: center; justify-content: center; flex-shrink: 0; }
.rvl-box svg { width: 70%; height: 70%; animation: rvl-checklist-mark-kf 3.6s ease infinite; }
.rvl-box path { fill: none; stroke: var(--green); stroke-width: 3; stroke-linecap: round; stroke-linejoin: round; }
.rvl-rowbar { flex: 1; height: 4px; border-radius: 2px; background: color-mix(in srgb, var(--text-soft) 30%, transparent); }
@keyframes rvl-fade-kf { from { opacity: 0; } to { opacity: 1; } }
@keyframes rvl-card-flip-kf {
  0% { transform: none; }
  15% { transform: translateY(-14%) scale(1.03); }
  50% { transform: translateY(-14%) scale(1.03) rotateY(180deg); }
  75% { transform: translateY(6%) scale(.97) rotateY(180deg); }
  100% { transform: rotateY(360deg); }
}
@keyframes rvl-page-turn-kf { 0%, 15% { transform: rotateY(0deg); } 50% { transform: rotateY(-155deg); } 85%, 100% { transform: rotateY(0deg); } }
@keyframes rvl-bookmark-kf { 0%, 35% { transform: none; } 55% { transform: translateY(58%); } 90%, 100% { transform: none; } }
@keyframes rvl-check-draw-kf { 0% { stroke-dashoffset: 80; opacity: 1; } 40%, 55% { stroke-dashoffset: 0; opacity: 1; } 90%, 100% { stroke-dashoffset: 80; opacity: .4; } }
@keyframes rvl-pencil-move-kf {
  0% { transform: translate(0, 6%) rotate(-40deg); }
  40%, 55% { transform: translate(240%, -140%) rotate(-40deg); }
  90%, 100% { transform: translate(0, 6%) rotate(-40deg); }
}
@keyframes rvl-highlight-kf {
  0% { transform: scaleX(0); opacity: 0; }
  8% { opacity: .85; }
  55% { transform: scaleX(1); opacity: .85; }
  75% { transform: scaleX(1); opacity: 0; }
  76%, 100% { transform: scaleX(0); opacity: 0; }
}
@keyframes rvl-checklist-mark-kf {
  0%, 5% { opacity: 0; transform: scale(.4); }
  12%, 88% { opacity: 1; transform: scale(1); }
  95%, 100% { opacity: 0; transform: scale(.4); }
}
`

function Bars({ widths, top, gap }: { widths: string[]; top: string; gap: number }) {
  return (
    <>
      {widths.map((w, i) => (
        <span key={i} className="rvl-bar" style={{ left: '12%', width: w, top: `calc(${top} + ${i * gap}px)` }} />
      ))}
    </>
  )
}

function Figure({ variant, size }: { variant: LoaderVariant; size: number }) {
  const box: CSSProperties = { width: size, height: size }
  switch (variant) {
    case 'notebook':
      return (
        <div className="rvl-fig" style={box}>
          <div className="rvl-cover">
            <span className="rvl-spine" />
            <div className="rvl-page" />
          </div>
        </div>
      )
    case 'bookmark':
      return (
        <div className="rvl-fig" style={box}>
          <div className="rvl-sheet">
            <Bars widths={['80%', '60%', '70%']} top="30%" gap={Math.max(6, size * 0.1)} />
          </div>
          <span className="rvl-ribbon" />
        </div>
      )
    case 'pencil':
      return (
        <div className="rvl-fig" style={box}>
          <svg className="rvl-check" viewBox="0 0 100 100" aria-hidden="true">
            <path d="M25 52 L42 70 L76 30" />
          </svg>
          <Pencil className="rvl-pencil" size={size * 0.16} aria-hidden="true" />
        </div>
      )
    case 'highlighter': {
      const h = size * 0.09
      const top = (size - h * 2 - size * 0.14) / 2
      return (
        <div className="rvl-fig" style={box}>
          <div className="rvl-line" style={{ top, height: h }}>
            <span className="rvl-highlight" />
          </div>
          <div className="rvl-line" style={{ top: top + h + size * 0.14, height: h }} />
        </div>
      )
    }
    case 'checklist': {
      const boxSize = size * 0.15
      const first = (size - boxSize * 3 - size * 0.24) / 2
      return (
        <div className="rvl-fig" style={box}>
          {[0, 1, 2].map((i) => (
            <div key={i} className="rvl-row" style={{ top: first + i * (boxSize + size * 0.12) }}>
              <span className="rvl-box" style={{ width: boxSize, height: boxSize }}>
                <svg viewBox="0 0 24 24" aria-hidden="true" style={{ animationDelay: `${-1.2 * i}s` }}>
                  <path d="M5 12.5 L10 17 L19 7" />
                </svg>
              </span>
              <span className="rvl-rowbar" />
            </div>
          ))}
        </div>
      )
    }
    default:
      return (
        <div className="rvl-fig" style={{ ...box, perspective: size * 6 }}>
          {[0, 1, 2].map((i) => (
            <div
              key={i}
              className="rvl-card"
              style={{ top: `${18 + 6 * i}%`, zIndex: 3 - i, animationDelay: `${-1.1 * i}s` }}
            >
              <div className="rvl-face rvl-face--front">
                <Bars widths={['70%', '45%']} top="30%" gap={Math.max(6, size * 0.1)} />
              </div>
              <div className="rvl-face rvl-face--back" />
            </div>
          ))}
        </div>
      )
  }
}

function StaticCard({ size }: { size: number }) {
  return (
    <div
      className="rvl-static rvl-fade"
      style={{ width: size, height: size * 0.72, margin: `${size * 0.14}px 0`, borderRadius: size * 0.08 }}
    >
      <span className="rvl-bar" style={{ left: '12%', width: '70%', top: '34%' }} />
      <span className="rvl-bar" style={{ left: '12%', width: '45%', top: '56%' }} />
    </div>
  )
}

function usePageHidden(): boolean {
  const [hidden, setHidden] = useState(() => document.visibilityState === 'hidden')
  useEffect(() => {
    const onChange = () => setHidden(document.visibilityState === 'hidden')
    document.addEventListener('visibilitychange', onChange)
    return () => document.removeEventListener('visibilitychange', onChange)
  }, [])
  return hidden
}

/** The animated loading figure with its rotating messages (or the caller's fixed label). */
export function RevisionLoader({ label, size = 96, minHeight = '70vh', variant }: RevisionLoaderProps): ReactNode {
  const [chosen] = useState(() => variant ?? LOADER_VARIANTS[randomIndex(LOADER_VARIANTS.length)])
  const shown: LoaderVariant = (LOADER_VARIANTS as readonly string[]).includes(chosen)
    ? (chosen as LoaderVariant)
    : 'flashcards'
  const [index, setIndex] = useState(() => randomIndex(LOADER_MESSAGES.length))
  const [tick, setTick] = useState(0)
  const reduced = usePrefersReducedMotion()
  const hidden = usePageHidden()

  useEffect(() => {
    if (label) return
    const timer = setInterval(() => {
      setIndex((i) => (i + 1) % LOADER_MESSAGES.length)
      setTick((t) => t + 1)
    }, MESSAGE_INTERVAL_MS)
    return () => clearInterval(timer)
  }, [label])

  return (
    <div
      className={`rvl-root${reduced ? ' rvl-still' : ''}`}
      style={{ minHeight }}
      data-rvl-variant={reduced ? 'static' : shown}
      data-rvl-paused={hidden ? '' : undefined}
      role="status"
    >
      <style>{STYLE}</style>
      {reduced ? <StaticCard size={size} /> : <Figure variant={shown} size={size} />}
      {label ? (
        <p className="rvl-msg">{label}</p>
      ) : (
        <p key={tick} className="rvl-msg">
          {LOADER_MESSAGES[index]}
        </p>
      )}
    </div>
  )
}
