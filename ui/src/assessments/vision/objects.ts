// From the object model's raw detections to the few objects the proctoring cares about: class
// mapping, minimum scores, dropping look-alikes (mice, remotes and keyboards pass for phones), one
// best detection per class, distinct persons, and phones held in a hand.

import {
  boxCenter,
  intersection,
  iou,
  type Box,
  type DetectedHand,
  type DetectedObject,
  type ObjectClass,
} from './types'

export interface RawCategory {
  name: string
  score: number
}

export interface RawDetection {
  /** Best first. */
  categories: RawCategory[]
  box: Box
  /** The box's size in pixels of the source image (for the phone's shape). */
  pixelWidth: number
  pixelHeight: number
}

const CLASS_OF: Readonly<Record<string, ObjectClass>> = {
  'cell phone': 'phone',
  laptop: 'screen',
  tv: 'screen',
  book: 'book',
  person: 'person',
}

export const MIN_SCORE: Readonly<Record<ObjectClass, number>> = { phone: 0.32, screen: 0.45, book: 0.4, person: 0.5 }
const CONFUSERS = new Set(['mouse', 'remote', 'keyboard'])
const CONFUSER_MARGIN = 0.15
const CONFUSER_IOU = 0.3
const PHONE_MIN_ASPECT = 1.6
const SQUARE_PHONE_FACTOR = 0.7
const PERSON_IOU = 0.4
const IN_HAND_DISTANCE = 0.22

const round2 = (value: number) => Math.round(value * 100) / 100

/** The detections worth keeping, before merging. */
export function classify(raw: RawDetection[]): DetectedObject[] {
  const confuserBoxes = raw.filter((d) => d.categories[0] && CONFUSERS.has(d.categories[0].name)).map((d) => d.box)
  const out: DetectedObject[] = []
  for (const detection of raw) {
    const [top, ...others] = detection.categories
    if (!top || CONFUSERS.has(top.name)) continue
    const cls = CLASS_OF[top.name]
    if (!cls || top.score < MIN_SCORE[cls]) continue
    let score = top.score
    if (cls === 'phone') {
      if (others.some((c) => CONFUSERS.has(c.name) && c.score >= top.score - CONFUSER_MARGIN)) continue
      if (confuserBoxes.some((box) => iou(box, detection.box) > CONFUSER_IOU)) continue
      const long = Math.max(detection.pixelWidth, detection.pixelHeight)
      const short = Math.min(detection.pixelWidth, detection.pixelHeight)
      if (short <= 0 || long / short < PHONE_MIN_ASPECT) {
        score *= SQUARE_PHONE_FACTOR
        if (score < MIN_SCORE.phone) continue
      }
    }
    out.push({ cls, score: round2(score), box: detection.box })
  }
  return out
}

/** One phone, screen and book (the best of each) and the distinct persons, best first. */
export function mergeObjects(objects: DetectedObject[]): DetectedObject[] {
  const sorted = [...objects].sort((a, b) => b.score - a.score)
  const out: DetectedObject[] = []
  for (const cls of ['phone', 'screen', 'book'] as const) {
    const best = sorted.find((o) => o.cls === cls)
    if (best) out.push(best)
  }
  const persons: DetectedObject[] = []
  for (const person of sorted.filter((o) => o.cls === 'person')) {
    if (persons.every((kept) => iou(kept.box, person.box) <= PERSON_IOU)) persons.push(person)
  }
  return [...out, ...persons]
}

/** Marks phones that a hand holds: a hand's centre close to the phone's, or the boxes overlapping. */
export function markHeldPhones(objects: DetectedObject[], hands: DetectedHand[]): DetectedObject[] {
  return objects.map((object) => {
    if (object.cls !== 'phone') return object
    const center = boxCenter(object.box)
    const inHand = hands.some(
      (hand) =>
        Math.hypot(hand.center.x - center.x, hand.center.y - center.y) <= IN_HAND_DISTANCE ||
        intersection(hand.box, object.box) > 0,
    )
    return { ...object, inHand }
  })
}

/** The area searched around a hand: a square of max(0.22, 1.9 × the hand's side), within the frame. */
export function handRegion(hand: DetectedHand): Box {
  const side = Math.max(0.22, 1.9 * Math.max(hand.box.width, hand.box.height))
  const x0 = Math.max(0, hand.center.x - side / 2)
  const y0 = Math.max(0, hand.center.y - side / 2)
  const x1 = Math.min(1, hand.center.x + side / 2)
  const y1 = Math.min(1, hand.center.y + side / 2)
  return { x: x0, y: y0, width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) }
}

/** Six overlapping tiles (3 × 2), searched one per cycle when no hand is visible. */
export const TILES: readonly Box[] = [0, 3 / 7].flatMap((y) =>
  [0, 0.3, 0.6].map((x) => ({ x, y, width: 0.4, height: 4 / 7 })),
)
