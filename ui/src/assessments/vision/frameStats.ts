// Health of a camera frame, measured on a small downscaled copy: brightness, contrast, sharpness and
// how much changed since the previous sample.

/** Grey value of one RGBA pixel. */
export function greyOf(r: number, g: number, b: number): number {
  return 0.299 * r + 0.587 * g + 0.114 * b
}

/** Mean grey value (0..255) of an RGBA frame; 0 for an empty one. */
export function meanGrey(data: ArrayLike<number>): number {
  const pixels = Math.floor(data.length / 4)
  if (pixels === 0) return 0
  let sum = 0
  for (let i = 0; i < pixels * 4; i += 4) sum += greyOf(data[i], data[i + 1], data[i + 2])
  return sum / pixels
}

export interface FrameStats {
  meanLuma: number
  lumaStd: number
  /** Variance of the 4-neighbour Laplacian over the interior pixels; 0 when a side is under 3 pixels. */
  sharpness: number
  /** Mean absolute grey difference to the previous sample of the same size; null for the first. */
  motion: number | null
}

/** A sample's grey values, kept to measure the next sample's motion against. */
export interface GreyFrame {
  width: number
  height: number
  grey: Float32Array
}

/** The grey values of an RGBA frame of the given size. */
export function greyFrame(data: ArrayLike<number>, width: number, height: number): GreyFrame {
  const count = width * height
  const grey = new Float32Array(count)
  for (let p = 0; p < count; p++) grey[p] = greyOf(data[p * 4], data[p * 4 + 1], data[p * 4 + 2])
  return { width, height, grey }
}

function laplacianVariance(frame: GreyFrame): number {
  const { width, height, grey } = frame
  if (width < 3 || height < 3) return 0
  let sum = 0
  let sumSq = 0
  let count = 0
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      const i = y * width + x
      const v = 4 * grey[i] - grey[i - 1] - grey[i + 1] - grey[i - width] - grey[i + width]
      sum += v
      sumSq += v * v
      count++
    }
  }
  const mean = sum / count
  return Math.max(0, sumSq / count - mean * mean)
}

/** Statistics of a frame, with motion measured against the previous sample when it has the same size. */
export function frameStats(frame: GreyFrame, previous: GreyFrame | null): FrameStats {
  const { grey } = frame
  const n = grey.length
  if (n === 0) return { meanLuma: 0, lumaStd: 0, sharpness: 0, motion: null }
  let sum = 0
  for (let i = 0; i < n; i++) sum += grey[i]
  const meanLuma = sum / n
  let squares = 0
  for (let i = 0; i < n; i++) squares += (grey[i] - meanLuma) ** 2
  let motion: number | null = null
  if (previous && previous.width === frame.width && previous.height === frame.height) {
    let diff = 0
    for (let i = 0; i < n; i++) diff += Math.abs(grey[i] - previous.grey[i])
    motion = diff / n
  }
  return { meanLuma, lumaStd: Math.sqrt(squares / n), sharpness: laplacianVariance(frame), motion }
}

/** Limits of the health flags; the policy's vision settings may change them one by one. */
export interface FrameThresholds {
  darkLuma: number
  brightLuma: number
  coveredStd: number
  blurSharpness: number
  frozenMotion: number
}

export const DEFAULT_FRAME_THRESHOLDS: FrameThresholds = {
  darkLuma: 22,
  brightLuma: 240,
  coveredStd: 6,
  blurSharpness: 40,
  frozenMotion: 0.35,
}

export interface FrameHealth {
  dark: boolean
  bright: boolean
  covered: boolean
  blur: boolean
  frozen: boolean
}

export function frameHealth(stats: FrameStats, limits: FrameThresholds = DEFAULT_FRAME_THRESHOLDS): FrameHealth {
  return {
    dark: stats.meanLuma <= limits.darkLuma,
    bright: stats.meanLuma >= limits.brightLuma,
    covered: stats.lumaStd <= limits.coveredStd,
    blur: stats.sharpness <= limits.blurSharpness,
    frozen: stats.motion !== null && stats.motion <= limits.frozenMotion,
  }
}
