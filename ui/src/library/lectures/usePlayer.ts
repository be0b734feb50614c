// The video player is a page of the maker's site in a frame, driven by window messages tagged
// "quarn-yt": it says "ready" once it takes commands and reports rate changes; the workspace cues
// each lecture into the same frame, so changing lectures never reloads it.

import { useCallback, useEffect, useRef, useState } from 'react'
import { readLocal, writeLocal } from '@/core/storage'
import { SITE_BASE } from '@/content'

export const VIDEO_SPEED_KEY = 'quarn:videoSpeed'
const SOURCE = 'quarn-yt'

export function storedRate(): number {
  const rate = Number.parseFloat(readLocal(VIDEO_SPEED_KEY) ?? '')
  return Number.isFinite(rate) && rate > 0 ? rate : 1
}

export function playerAddress(videoId: string, rate: number): string {
  return `${SITE_BASE}/embed-youtube.html?${new URLSearchParams({ v: videoId, rate: String(rate) }).toString()}`
}

function siteOrigin(): string | null {
  try {
    return new URL(SITE_BASE).origin
  } catch {
    return null
  }
}

/** The frame's address (fixed for the mount) and its ref; cues `videoId` whenever it changes. */
export function usePlayer(videoId: string | null) {
  const frame = useRef<HTMLIFrameElement>(null)
  const [src] = useState(() => playerAddress(videoId ?? '', storedRate()))
  const ready = useRef(false)
  const current = useRef(videoId)
  useEffect(() => {
    current.current = videoId
  }, [videoId])

  const cue = useCallback((id: string | null) => {
    const origin = siteOrigin()
    if (!id || !origin || !ready.current) return
    frame.current?.contentWindow?.postMessage({ source: SOURCE, type: 'cue', videoId: id, rate: storedRate() }, origin)
  }, [])

  useEffect(() => {
    const origin = siteOrigin()
    const onMessage = (event: MessageEvent) => {
      if (event.origin !== origin) return
      const data = event.data as { source?: unknown; type?: unknown; rate?: unknown } | null
      if (!data || typeof data !== 'object' || data.source !== SOURCE) return
      if (data.type === 'ready') {
        ready.current = true
        cue(current.current)
      } else if (data.type === 'rate' && typeof data.rate === 'number' && Number.isFinite(data.rate) && data.rate > 0) {
        writeLocal(VIDEO_SPEED_KEY, String(data.rate))
      }
    }
    window.addEventListener('message', onMessage)
    return () => window.removeEventListener('message', onMessage)
  }, [cue])

  useEffect(() => cue(videoId), [videoId, cue])

  return { frame, src }
}
