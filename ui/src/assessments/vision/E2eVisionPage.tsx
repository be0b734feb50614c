// Test builds only: the proctoring's detector, chosen as an exam chooses it, run on still pictures
// that the end-to-end tests lay out. The page offers `window.__visionProbe.detect(scene)`, which
// draws the scene and answers the detection of its last frame (a still camera gives the same frame
// several times, and the video-mode tasks follow a face from frame to frame), `detectEach`, which
// does so for a list of scenes in turn, and `time`, which answers what each of a run of samples of
// one scene cost (for the benchmark, bench/vision_frame.py); `initMs` is how long the choice took.

import { useEffect, useState } from 'react'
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
  initMs: number
  detect(scene: ProbeScene): Promise<Detection>
  detectEach(scenes: ProbeScene[]): Promise<Detection[]>
  /** Milliseconds of each of `samples` samples of the scene, `stepMs` of the detector's clock apart. */
  time(scene: ProbeScene, samples: number, stepMs: number): Promise<number[]>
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

// The detector reads a frame as it reads the camera's video element.
const asVideo = (frame: HTMLCanvasElement) =>
  Object.assign(frame, { videoWidth: frame.width, videoHeight: frame.height }) as unknown as HTMLVideoElement

function probeOf(detector: VisionDetector, initMs: number): Probe {
  let clock = 0
  const probe: Probe = {
    initMs,
    async time(scene, samples, stepMs) {
      const source = asVideo(await drawScene(scene))
      const spent: number[] = []
      for (let i = 0; i < samples; i++) {
        clock += stepMs
        const started = performance.now()
        await detector.detect(source, clock)
        spent.push(performance.now() - started)
      }
      return spent
    },
    async detectEach(scenes) {
      const found: Detection[] = []
      for (const scene of scenes) found.push(await probe.detect(scene))
      return found
    },
    async detect(scene) {
      const source = asVideo(await drawScene(scene))
      let found: Detection | null = null
      for (let i = 0; i < (scene.frames ?? 3); i++) {
        clock += FRAME_MS
        found = await detector.detect(source, clock)
      }
      return found!
    },
  }
  return probe
}

export default function E2eVisionPage() {
  const [backend, setBackend] = useState('')
  useEffect(() => {
    let detector: VisionDetector | null = null
    let current = true
    const log = { info: (...a: unknown[]) => console.info(...a), warn: (...a: unknown[]) => console.warn(...a) }
    const started = performance.now()
    void chooseDetector(defaultCandidates(log)).then((chosen) => {
      if (!current) return chosen.close()
      detector = chosen
      ;(window as { __visionProbe?: Probe }).__visionProbe = probeOf(chosen, performance.now() - started)
      setBackend(`${chosen.name} hands=${chosen.handDetection} objects=${chosen.objectDetection}`)
    })
    return () => {
      current = false
      delete (window as { __visionProbe?: Probe }).__visionProbe
      detector?.close()
    }
  }, [])
  return (
    <main className="p-6">
      <h1 className="text-lg font-semibold">Camera detection probe</h1>
      <p data-testid="vision-probe">{backend || 'Loading the detector…'}</p>
    </main>
  )
}
