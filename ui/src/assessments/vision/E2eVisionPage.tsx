// Test builds only: the proctoring's detector, chosen as an exam chooses it, run on still pictures
// that the end-to-end tests lay out. The page offers `window.__visionProbe.detect(scene)`, which
// draws the scene and answers the detection of its last frame (a still camera gives the same frame
// several times, and the video-mode tasks follow a face from frame to frame), and `detectEach`,
// which does so for a list of scenes in turn.

import { useEffect, useState } from 'react'
import { useFrameParts } from '@/core/frameParts'
import { chooseDetector, defaultCandidates } from './detectors'
import type { Detection, VisionDetector } from './types'

export interface ProbeScene {
  width: number
  height: number
  /** Pictures by address (a data URL), each drawn (or its `crop`) into its rectangle of the scene. */
  pictures: {
    src: string
    x: number
    y: number
    width: number
    height: number
    crop?: [number, number, number, number]
  }[]
  frames?: number
}

interface Probe {
  detect(scene: ProbeScene): Promise<Detection>
  detectEach(scenes: ProbeScene[]): Promise<Detection[]>
}

const FRAME_MS = 1000

async function drawScene(scene: ProbeScene): Promise<HTMLCanvasElement> {
  const canvas = document.createElement('canvas')
  canvas.width = scene.width
  canvas.height = scene.height
  const context = canvas.getContext('2d')!
  context.fillStyle = '#808080'
  context.fillRect(0, 0, scene.width, scene.height)
  for (const picture of scene.pictures) {
    const image = new Image()
    image.src = picture.src
    await image.decode()
    const [sx, sy, sw, sh] = picture.crop ?? [0, 0, image.naturalWidth, image.naturalHeight]
    context.drawImage(image, sx, sy, sw, sh, picture.x, picture.y, picture.width, picture.height)
  }
  return canvas
}

function probeOf(detector: VisionDetector): Probe {
  let clock = 0
  const probe: Probe = {
    async detectEach(scenes) {
      const found: Detection[] = []
      for (const scene of scenes) found.push(await probe.detect(scene))
      return found
    },
    async detect(scene) {
      const frame = await drawScene(scene)
      // The detector reads the frame as it reads the camera's video element.
      const source = Object.assign(frame, { videoWidth: frame.width, videoHeight: frame.height })
      let found: Detection | null = null
      for (let i = 0; i < (scene.frames ?? 3); i++) {
        clock += FRAME_MS
        found = await detector.detect(source as unknown as HTMLVideoElement, clock)
      }
      return found!
    },
  }
  return probe
}

export default function E2eVisionPage() {
  const { PageShell } = useFrameParts()
  const [backend, setBackend] = useState('')
  useEffect(() => {
    let detector: VisionDetector | null = null
    let current = true
    const log = { info: (...a: unknown[]) => console.info(...a), warn: (...a: unknown[]) => console.warn(...a) }
    void chooseDetector(defaultCandidates(log)).then((chosen) => {
      if (!current) return chosen.close()
      detector = chosen
      ;(window as { __visionProbe?: Probe }).__visionProbe = probeOf(chosen)
      setBackend(`${chosen.name} hands=${chosen.handDetection} objects=${chosen.objectDetection}`)
    })
    return () => {
      current = false
      delete (window as { __visionProbe?: Probe }).__visionProbe
      detector?.close()
    }
  }, [])
  return (
    <PageShell title="Camera detection probe">
      <p data-testid="vision-probe">{backend || 'Loading the detector…'}</p>
    </PageShell>
  )
}
