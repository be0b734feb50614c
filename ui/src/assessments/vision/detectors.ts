// The detectors the proctoring can use, best first, and the choice among them. The last one always
// works: it sees nothing, and the monitor then watches only the camera's health.

import { mediaPipeCandidate } from './mediapipeDetector'
import { poseFromLandmarks } from './pose'
import { NO_DETECTION, type Detection, type DetectorCandidate, type VisionDetector, type VisionLog } from './types'

export const NULL_DETECTOR = 'none'

export function nullDetector(): VisionDetector {
  return {
    name: NULL_DETECTOR,
    faceCapable: false,
    objectDetection: false,
    handDetection: false,
    detect: async () => NO_DETECTION,
    close: () => {},
  }
}

interface PlatformFace {
  boundingBox: { x: number; y: number; width: number; height: number }
  landmarks?: { type: string; locations: { x: number; y: number }[] }[]
}

interface PlatformFaceDetector {
  detect(source: HTMLVideoElement): Promise<PlatformFace[]>
}

type PlatformFaceDetectorClass = new (options: { maxDetectedFaces: number; fastMode: boolean }) => PlatformFaceDetector

function platformFaceDetectorClass(): PlatformFaceDetectorClass | null {
  const ctor = (globalThis as { FaceDetector?: unknown }).FaceDetector
  return typeof ctor === 'function' ? (ctor as PlatformFaceDetectorClass) : null
}

/** Faces from a platform detector's answer, normalised by the video's size. */
export function platformFaces(found: PlatformFace[], videoWidth: number, videoHeight: number): Detection['faces'] {
  return found.map((face) => {
    const b = face.boundingBox
    const eyes = (face.landmarks ?? []).filter((l) => l.type === 'eye' && l.locations.length > 0)
    const nose = (face.landmarks ?? []).find((l) => l.type === 'nose' && l.locations.length > 0)
    const pose =
      eyes.length >= 2 && nose
        ? poseFromLandmarks(eyes[0].locations[0], eyes[1].locations[0], nose.locations[0], b.height)
        : null
    return {
      box: { x: b.x / videoWidth, y: b.y / videoHeight, width: b.width / videoWidth, height: b.height / videoHeight },
      score: 1,
      pose,
    }
  })
}

function platformCandidate(): DetectorCandidate {
  return {
    name: 'native-face-detector',
    available: () => platformFaceDetectorClass() !== null,
    init: async () => {
      const Detector = platformFaceDetectorClass()
      if (!Detector) throw new Error('no built-in face detector')
      const detector = new Detector({ maxDetectedFaces: 5, fastMode: true })
      return {
        name: 'native-face-detector',
        faceCapable: true,
        objectDetection: false,
        handDetection: false,
        detect: async (video) => {
          const width = video.videoWidth
          const height = video.videoHeight
          if (width <= 0 || height <= 0) return NO_DETECTION
          return {
            faces: platformFaces(await detector.detect(video), width, height),
            objects: [],
            hands: [],
            quality: 1,
          }
        },
        close: () => {},
      }
    },
  }
}

// A computer-vision library that a page script would provide; this application ships none, so the
// candidate is offered only when such a script is present and never initialises.
function scriptLibraryCandidate(): DetectorCandidate {
  return {
    name: 'script-cv',
    available: () => typeof (globalThis as { cv?: unknown }).cv !== 'undefined',
    init: async () => {
      throw new Error('no script-provided vision library in this application')
    },
  }
}

export function defaultCandidates(log: VisionLog): DetectorCandidate[] {
  return [mediaPipeCandidate(log), platformCandidate(), scriptLibraryCandidate()]
}

/** The first candidate that is available and initialises; the null detector when none does. */
export async function chooseDetector(candidates: DetectorCandidate[]): Promise<VisionDetector> {
  for (const candidate of candidates) {
    if (!candidate.available()) continue
    try {
      return await candidate.init()
    } catch {
      // The candidate logs its own failure; try the next one.
    }
  }
  return nullDetector()
}
