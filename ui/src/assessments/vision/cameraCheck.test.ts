import { describe, expect, it, vi } from 'vitest'
import { cameraCheckMessage, runCameraCheck, type FrameSource } from './cameraCheck'

/** An RGBA frame of four pixels of one colour. */
const frame = (r: number, g = r, b = r) => Array.from({ length: 4 }, () => [r, g, b, 255]).flat()

/** A camera whose frames follow `script` (null: no frame yet), repeating its last entry; 16 ms apart. */
function scripted(script: (number[] | null)[]) {
  let t = 0
  let i = 0
  const stop = vi.fn()
  const source: FrameSource = {
    grab: () => script[Math.min(i++, script.length - 1)] ?? null,
    stop,
  }
  return {
    stop,
    options: {
      open: () => Promise.resolve(source),
      now: () => t,
      nextFrame: (fn: () => void) => {
        t += 16
        queueMicrotask(fn)
      },
    },
  }
}

describe('runCameraCheck', () => {
  it.each([
    {
      name: 'dark room',
      script: [frame(20)],
      phase: 'dark',
      brightness: 20,
      text: "It's too dark (brightness 20/255)",
    },
    { name: 'lit face', script: [frame(128)], phase: 'ok', brightness: 128, text: 'look good (brightness 128/255).' },
    {
      name: 'glare',
      script: [frame(250)],
      phase: 'bright',
      brightness: 250,
      text: 'over-exposed (brightness 250/255)',
    },
    // Grey weights the channels: pure green 60 is 35.2, pure blue 255 is 29.1.
    { name: 'weighted channels', script: [frame(0, 60, 0)], phase: 'ok', brightness: 35, text: '35/255' },
    { name: 'blue only', script: [frame(0, 0, 255)], phase: 'dark', brightness: 29, text: '29/255' },
    // Frames are averaged, then rounded: 34, 35, 35, … average 34.7 → 35, which is not dark.
    {
      name: 'averaged and rounded',
      script: Array.from({ length: 200 }, (_, i) => frame(i % 3 === 0 ? 34 : 35)),
      phase: 'ok',
      brightness: 35,
      text: '35/255',
    },
    { name: 'just over-exposed', script: [frame(236)], phase: 'bright', brightness: 236, text: '236/255' },
    { name: 'at the bright limit', script: [frame(235)], phase: 'ok', brightness: 235, text: '235/255' },
    {
      name: 'a late first frame',
      script: [null, null, null, frame(100)],
      phase: 'ok',
      brightness: 100,
      text: '100/255',
    },
    {
      name: 'no frames',
      script: [null],
      phase: 'noframes',
      brightness: null,
      text: "The camera isn't producing frames — check it isn't in use by another app.",
    },
  ])('$name → $phase', async ({ script, phase, brightness, text }) => {
    const camera = scripted(script)
    const result = await runCameraCheck(camera.options)
    expect(result).toMatchObject({ phase, brightness })
    expect(cameraCheckMessage(result)).toContain(text)
    expect(camera.stop).toHaveBeenCalledOnce()
  })

  it('measures frames for two seconds, one per animation frame', async () => {
    const camera = scripted([frame(90)])
    const result = await runCameraCheck(camera.options)
    expect(result.frames).toBe(Math.ceil(2000 / 16) - 1)
  })

  it('reports no camera when it cannot be opened', async () => {
    const result = await runCameraCheck({ open: () => Promise.reject(new DOMException('busy', 'NotReadableError')) })
    expect(result).toEqual({ phase: 'nocam', brightness: null, frames: 0 })
    expect(cameraCheckMessage(result)).toBe("Couldn't access the camera for the setup check.")
  })

  it('releases the camera when stopped early', async () => {
    const camera = scripted([frame(128)])
    const abort = new AbortController()
    const pending = runCameraCheck({ ...camera.options, signal: abort.signal })
    abort.abort()
    expect((await pending).phase).toBe('nocam')
    expect(camera.stop).toHaveBeenCalledOnce()
  })
})
