// Short tones for timed practice: a beep, and the time's-up alarm of the contest and exam pages.
// Sounds are made on the spot with the Web Audio API; without it, or when anything fails, nothing
// plays. The user's mute choice is kept in browser storage.

export const MUTED_KEY = 'quarn.cp.sound.muted'

export function isMuted(): boolean {
  try {
    return localStorage.getItem(MUTED_KEY) === '1'
  } catch {
    return false
  }
}

export function setMuted(muted: boolean): void {
  try {
    if (muted) localStorage.setItem(MUTED_KEY, '1')
    else localStorage.removeItem(MUTED_KEY)
  } catch {
    // storage unavailable: the choice lasts only as long as the page shows it
  }
}

type AudioContextClass = typeof AudioContext

function audioContextClass(): AudioContextClass | null {
  const w = globalThis as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass }
  return w.AudioContext ?? w.webkitAudioContext ?? null
}

const SILENT = 0.0001

/** One sine tone at `at` seconds of the context's clock: up to `peak` in 20 ms, down by `fallAt`. */
function tone(ctx: AudioContext, frequency: number, at: number, peak: number, fallAt: number, stopAt: number) {
  const osc = ctx.createOscillator()
  const gain = ctx.createGain()
  osc.type = 'sine'
  osc.frequency.setValueAtTime(frequency, at)
  gain.gain.setValueAtTime(SILENT, at)
  gain.gain.exponentialRampToValueAtTime(peak, at + 0.02)
  gain.gain.exponentialRampToValueAtTime(SILENT, at + fallAt)
  osc.connect(gain)
  gain.connect(ctx.destination)
  osc.start(at)
  osc.stop(at + stopAt)
}

function play(schedule: (ctx: AudioContext, start: number) => void, closeAfterMs: number): void {
  try {
    const Context = audioContextClass()
    if (!Context) return
    const ctx = new Context()
    schedule(ctx, ctx.currentTime)
    setTimeout(() => {
      ctx.close().catch(() => undefined)
    }, closeAfterMs)
  } catch {
    // no sound on this machine
  }
}

/** A single short 740 Hz beep. */
export function playBeep(): void {
  play((ctx, start) => tone(ctx, 740, start, 0.3, 0.35, 0.36), 450)
}

const ALARM_ROUNDS = 3
const ROUND_GAP_S = 0.8
const NOTE_GAP_S = 0.22
const ALARM_NOTES = [880, 660, 880]

/** Three rounds of a falling-and-rising three-note chime. */
export function playAlarm(): void {
  const closeAfterMs = Math.round((ROUND_GAP_S * (ALARM_ROUNDS - 1) + ALARM_NOTES.length * NOTE_GAP_S) * 1000 + 100)
  play((ctx, start) => {
    for (let round = 0; round < ALARM_ROUNDS; round++)
      ALARM_NOTES.forEach((frequency, i) =>
        tone(ctx, frequency, start + round * ROUND_GAP_S + i * NOTE_GAP_S, 0.35, 0.2, 0.21),
      )
  }, closeAfterMs)
}
