// Integrity policies and the event catalogue. A policy says what the exam blocks or only records,
// which watchers run, what each kind of event weighs, how fast old events stop counting, which
// combinations are suspicious and where the risk levels begin. The presets build on one another:
// base, then practice, mock, company and certification, each merged over the one before.

export type Severity = 'info' | 'low' | 'medium' | 'high'
export type ClipboardPolicy = 'allow' | 'warn' | 'restrict-external' | 'restrict-copy-and-external'

export const SEVERITY_RANK: Readonly<Record<Severity, number>> = { info: 0, low: 1, medium: 2, high: 3 }

/** Rank of a severity for sorting and filtering; an unknown one ranks with "info". */
export function severityRank(severity: unknown): number {
  return Object.hasOwn(SEVERITY_RANK, severity as string) ? SEVERITY_RANK[severity as Severity] : 0
}

export interface PenaltyCategory {
  label: string
  /** Event types the category counts. */
  types: string[]
  freeWarnings: number
  basePct: number
  escalation: number
  maxPct: number
}

export interface PolicyThresholds {
  medium: number
  high: number
  critical: number
}

export interface IntegrityPolicy {
  version: 2
  key: string
  label: string
  description: string
  clipboard: ClipboardPolicy
  watchProcesses: boolean
  watchDisplays: boolean
  requireFullscreen: boolean
  /** Only an explicit false turns the correlation rules off. */
  correlations: boolean
  vision: { enabled: boolean; captureEvidence?: boolean; [tuning: string]: unknown }
  penalties: {
    enabled: boolean
    maxTotalPct?: number
    categories?: Record<string, PenaltyCategory>
    [key: string]: unknown
  }
  /** Event type, or "app_flagged:<category>", to base weight. */
  weights: Record<string, number>
  thresholds: PolicyThresholds
  decayHalfLifeMs: number
  comboWindowMs: number
}

/** Changes of a policy: any field, and the mergeable ones given in part. */
export type PolicyChanges = Partial<Omit<IntegrityPolicy, 'vision' | 'penalties' | 'weights' | 'thresholds'>> & {
  vision?: Partial<IntegrityPolicy['vision']>
  penalties?: Partial<IntegrityPolicy['penalties']>
  weights?: Record<string, number>
  thresholds?: Partial<PolicyThresholds>
}

export interface EventDescription {
  type: string
  label: string
  severity: Severity
  confidence: number
  /** Base weight under the base policy; null for kinds that never weigh. */
  weight: number | null
  /** What the candidate is told, or null when the event is silent. */
  warn: string | null
  explain: string
}

function ev(
  type: string,
  label: string,
  severity: Severity,
  confidence: number,
  weight: number | null,
  warn: string | null,
  explain: string,
): EventDescription {
  return { type, label, severity, confidence, weight, warn, explain }
}

/** Events of the exam's own integrity monitor. */
export const BEHAVIOUR_EVENTS: readonly EventDescription[] = [
  ev(
    'tab_switch',
    'App/tab switch',
    'medium',
    1,
    8,
    'App switch detected — this is recorded. Stay on the assessment.',
    'The exam window was hidden — another application or virtual desktop took over the screen.',
  ),
  ev('tab_return', 'Returned', 'info', 1, null, null, 'The exam window became visible again.'),
  ev(
    'blur',
    'Focus lost',
    'low',
    0.8,
    4,
    'Window lost focus — recorded.',
    'The exam window lost keyboard focus without being hidden (e.g. a click on another window or a system popup).',
  ),
  ev('focus', 'Focus back', 'info', 1, null, null, 'The exam window regained focus.'),
  ev(
    'idle',
    'Idle spell',
    'info',
    0.5,
    1,
    null,
    'No keyboard or mouse input reached the exam for an extended interval.',
  ),
  ev('copy', 'Copy', 'info', 1, 0, null, 'Content was copied inside the exam.'),
  ev('cut', 'Cut', 'info', 1, 0, null, 'Content was cut inside the exam.'),
  ev(
    'paste',
    'Paste (internal)',
    'info',
    1,
    0,
    null,
    'Pasted content that originated inside this exam session — normal editing.',
  ),
  ev(
    'paste_external',
    'Paste (external)',
    'high',
    0.75,
    15,
    'External paste detected — recorded.',
    'Pasted content that never appeared in this exam session — it came from outside the app.',
  ),
  ev(
    'paste_blocked',
    'Paste blocked',
    'medium',
    0.9,
    10,
    'Pasting external content is disabled for this assessment.',
    "An external paste was attempted and blocked by this exam's clipboard policy.",
  ),
  ev(
    'copy_blocked',
    'Statement copy blocked',
    'low',
    0.9,
    6,
    'Copying the problem statement is disabled for this assessment.',
    "Copying from the problem statement is disabled by this exam's policy.",
  ),
  ev(
    'shortcut',
    'Suspicious shortcut',
    'low',
    0.6,
    5,
    'That shortcut is recorded during the assessment.',
    'A screenshot or developer-tools key was pressed while the exam was focused.',
  ),
  ev(
    'fullscreen_exit',
    'Left fullscreen',
    'low',
    0.9,
    6,
    'This assessment expects fullscreen — recorded.',
    'The exam left fullscreen while this assessment expects fullscreen.',
  ),
  ev(
    'display_change',
    'Display change',
    'medium',
    0.8,
    12,
    'Display configuration changed — recorded.',
    'The number of connected displays changed during the exam (or more than one was present at start).',
  ),
  ev(
    'app_flagged',
    'Flagged app running',
    'high',
    0.7,
    15,
    'A restricted application was detected — recorded.',
    'An application in a restricted category (browser, AI assistant, remote desktop, …) was detected running.',
  ),
  ev(
    'app_flagged_closed',
    'Flagged app closed',
    'info',
    1,
    0,
    null,
    'A previously detected restricted application is no longer running.',
  ),
  ev(
    'session_resumed',
    'Session resumed',
    'medium',
    0.9,
    10,
    null,
    'The app was restarted mid-attempt — a new monitoring session began (crash, forced close, or reboot).',
  ),
]

/** Events of the webcam proctoring. */
export const WEBCAM_EVENTS: readonly EventDescription[] = [
  ev(
    'vision_face_present',
    'Face visible',
    'info',
    0.9,
    0,
    null,
    'A single face has been continuously visible to the camera.',
  ),
  ev(
    'vision_face_lost',
    'Face not visible',
    'medium',
    0.6,
    6,
    "Your face isn't visible to the camera — recorded.",
    'No face was detected for longer than the allowed grace period.',
  ),
  ev('vision_face_returned', 'Face returned', 'info', 0.9, 0, null, 'A face became visible again after an absence.'),
  ev(
    'vision_extended_absence',
    'Extended absence',
    'high',
    0.7,
    14,
    "You've been away from the camera for a while — recorded.",
    'No face was visible for an extended, sustained period.',
  ),
  ev(
    'vision_face_partial',
    'Face partly out of frame',
    'low',
    0.5,
    2,
    null,
    'A face is detected but sits partly outside the camera frame.',
  ),
  ev(
    'vision_multiple_faces',
    'Multiple faces',
    'high',
    0.6,
    20,
    'More than one face is visible — recorded.',
    'More than one face was detected in the camera frame.',
  ),
  ev(
    'vision_multiple_faces_sustained',
    'Multiple faces (sustained)',
    'high',
    0.8,
    30,
    'A second person has been visible for a while — recorded.',
    'A second face remained in frame for an extended period.',
  ),
  ev(
    'vision_multiple_faces_cleared',
    'Second person left',
    'info',
    1,
    0,
    null,
    'The extra person that had been detected is no longer in frame.',
  ),
  ev(
    'vision_looking_away',
    'Looking away',
    'low',
    0.45,
    3,
    null,
    'Head pose indicates the subject looked away from the screen beyond the allowed duration.',
  ),
  ev(
    'vision_looking_away_sustained',
    'Looking away (sustained)',
    'medium',
    0.6,
    8,
    "You've been looking away from the screen — recorded.",
    'The subject looked away from the screen for a sustained period.',
  ),
  ev(
    'vision_looking_down',
    'Looking down',
    'low',
    0.45,
    4,
    "You've been looking down for a while — recorded.",
    'Gaze was directed down and away from the screen for a sustained period — consistent with reading something below the desk.',
  ),
  ev(
    'vision_looking_down_sustained',
    'Looking down (prolonged)',
    'medium',
    0.6,
    10,
    "You've been looking down for a long time — this is being flagged.",
    'Gaze stayed directed downward for an extended, uninterrupted period.',
  ),
  ev(
    'vision_looking_up',
    'Looking up',
    'low',
    0.35,
    2,
    "You've been looking up for a while — recorded.",
    'Gaze was directed up and away from the screen for a sustained period — often just thinking, but recorded for context.',
  ),
  ev(
    'vision_looking_up_sustained',
    'Looking up (prolonged)',
    'low',
    0.45,
    5,
    "You've been looking up for a long time — recorded.",
    'Gaze stayed directed upward for an extended, uninterrupted period.',
  ),
  ev(
    'vision_looking_sideways',
    'Looking sideways',
    'low',
    0.45,
    3,
    "You've been looking to the side for a while — recorded.",
    'Gaze was directed to one side and away from the screen for a sustained period — consistent with a second monitor or notes beside the desk.',
  ),
  ev(
    'vision_looking_sideways_sustained',
    'Looking sideways (prolonged)',
    'medium',
    0.6,
    8,
    "You've been looking to the side for a long time — this is being flagged.",
    'Gaze stayed directed to one side for an extended, uninterrupted period.',
  ),
  ev(
    'vision_head_movement',
    'Excessive head movement',
    'low',
    0.45,
    3,
    null,
    'The head moved rapidly and repeatedly (scanning around) rather than facing the screen — distinct from a steady off-screen gaze.',
  ),
  ev(
    'vision_phone_detected',
    'Phone in view',
    'high',
    0.65,
    28,
    'A phone was detected in view — recorded.',
    "A phone (or tablet) was detected in the camera's view.",
  ),
  ev(
    'vision_phone_in_hand',
    'Phone in hand',
    'high',
    0.85,
    38,
    'A phone in your hand was detected — recorded.',
    'A phone was detected being held (near or overlapping a hand) — the strongest device-use signal.',
  ),
  ev(
    'vision_hands_hidden',
    'Hands not visible',
    'medium',
    0.5,
    8,
    null,
    'Hands were visible earlier but are no longer in frame while the candidate is still present — consistent with hands moving below the desk.',
  ),
  ev(
    'vision_screen_detected',
    'Second screen in view',
    'high',
    0.65,
    24,
    'A second screen/laptop was detected in view — recorded.',
    "A laptop, monitor, or TV was detected in the camera's view — a possible second screen.",
  ),
  ev(
    'vision_book_detected',
    'Book/paper in view',
    'medium',
    0.5,
    12,
    null,
    "A book or printed material was detected in the camera's view.",
  ),
  ev('vision_phone_appeared', 'Phone appeared', 'info', 1, 0, null, "A phone became visible in the camera's view."),
  ev(
    'vision_phone_disappeared',
    'Phone disappeared',
    'info',
    1,
    0,
    null,
    'The phone that had been visible is no longer in view.',
  ),
  ev(
    'vision_screen_appeared',
    'Second screen appeared',
    'info',
    1,
    0,
    null,
    "A laptop/monitor/TV became visible in the camera's view.",
  ),
  ev(
    'vision_screen_disappeared',
    'Second screen disappeared',
    'info',
    1,
    0,
    null,
    'The laptop/monitor/TV that had been visible is no longer in view.',
  ),
  ev(
    'vision_book_appeared',
    'Book/paper appeared',
    'info',
    1,
    0,
    null,
    "A book or printed material became visible in the camera's view.",
  ),
  ev(
    'vision_book_disappeared',
    'Book/paper disappeared',
    'info',
    1,
    0,
    null,
    'The book/paper that had been visible is no longer in view.',
  ),
  ev(
    'vision_face_too_close',
    'Face too close',
    'info',
    0.5,
    0,
    null,
    'The face fills an unusually large share of the frame.',
  ),
  ev(
    'vision_face_too_far',
    'Face too far',
    'info',
    0.5,
    0,
    null,
    'The face occupies an unusually small share of the frame.',
  ),
  ev(
    'vision_camera_unavailable',
    'Camera unavailable',
    'medium',
    0.8,
    4,
    'The camera could not be started — recorded.',
    'The camera could not be started for monitoring.',
  ),
  ev(
    'vision_camera_disconnected',
    'Camera disconnected',
    'high',
    0.85,
    12,
    'The camera was disconnected — recorded.',
    'The camera stream ended during the exam (device unplugged, disabled, or claimed by another app).',
  ),
  ev(
    'vision_camera_permission_revoked',
    'Camera permission revoked',
    'high',
    0.9,
    16,
    'Camera access was revoked — recorded.',
    'Camera access was revoked while the exam was running.',
  ),
  ev(
    'vision_camera_covered',
    'Camera covered',
    'medium',
    0.55,
    10,
    'The camera appears to be covered — recorded.',
    'The camera frame is near-uniform for a sustained period — consistent with a covered or obstructed lens.',
  ),
  ev(
    'vision_camera_frozen',
    'Camera stream frozen',
    'medium',
    0.6,
    8,
    'The camera feed appears frozen — recorded.',
    'The camera frame stopped changing — consistent with a frozen or looped feed.',
  ),
  ev(
    'vision_frame_dark',
    'Very dark image',
    'low',
    0.4,
    1,
    null,
    'The camera image is extremely dark for a sustained period.',
  ),
  ev(
    'vision_frame_bright',
    'Overexposed image',
    'low',
    0.4,
    1,
    null,
    'The camera image is extremely bright / washed out for a sustained period.',
  ),
  ev(
    'vision_frame_blur',
    'Severe blur',
    'low',
    0.4,
    1,
    null,
    'The camera image is severely blurred for a sustained period.',
  ),
]

export const EVENT_CATALOGUE: Readonly<Record<string, EventDescription>> = Object.fromEntries(
  [...BEHAVIOUR_EVENTS, ...WEBCAM_EVENTS].map((entry) => [entry.type, entry]),
)

/** Weights of a flagged running program by its category. */
export const FLAGGED_APP_WEIGHTS: Readonly<Record<string, number>> = {
  'app_flagged:browser': 15,
  'app_flagged:ai-assistant': 30,
  'app_flagged:remote-desktop': 30,
  'app_flagged:screen-recording': 18,
  'app_flagged:automation': 25,
  'app_flagged:virtualization': 10,
  'app_flagged:communication': 10,
}

export interface CorrelationRule {
  key: string
  label: string
  withinMs: number
  /** Steps in order, each a set of event types; the last step is the triggering event. */
  sequence?: string[][]
  /** Or: at least `atLeast` events of this type within the window. */
  countOf?: string
  atLeast?: number
  boost: number
  explain: string
}

export const CORRELATION_RULES: readonly CorrelationRule[] = [
  {
    key: 'assisted-paste',
    label: 'Away → return → external paste',
    withinMs: 60000,
    sequence: [
      ['tab_switch', 'blur'],
      ['tab_return', 'focus'],
      ['paste_external', 'paste_blocked'],
    ],
    boost: 20,
    explain:
      'The exam was left, refocused, and immediately received content that never originated inside it — the classic external-assistant pattern.',
  },
  {
    key: 'flagged-app-paste',
    label: 'Flagged app + external paste',
    withinMs: 120000,
    sequence: [['app_flagged'], ['paste_external', 'paste_blocked']],
    boost: 15,
    explain:
      'External content was pasted while (or shortly after) an application in a restricted category was detected running.',
  },
  {
    key: 'second-display-away',
    label: 'Extra display + time away',
    withinMs: 120000,
    sequence: [['display_change'], ['tab_switch', 'blur']],
    boost: 10,
    explain:
      'The exam lost the screen shortly after the display configuration changed — consistent with working on a second monitor.',
  },
  {
    key: 'rapid-switching',
    label: 'Rapid app switching',
    withinMs: 120000,
    countOf: 'tab_switch',
    atLeast: 4,
    boost: 10,
    explain:
      'The exam was hidden four or more times within two minutes — sustained back-and-forth with something else.',
  },
  {
    key: 'face-lost-focus-lost',
    label: 'Face gone + focus lost',
    withinMs: 20000,
    sequence: [
      ['vision_face_lost', 'vision_extended_absence'],
      ['tab_switch', 'blur'],
    ],
    boost: 18,
    explain:
      "The candidate left the camera's view around the same time the exam lost focus — corroborated absence, not a mere dropped detection.",
  },
  {
    key: 'look-away-paste',
    label: 'Looking away + external paste',
    withinMs: 20000,
    sequence: [
      ['vision_looking_away', 'vision_looking_away_sustained'],
      ['paste_external', 'paste_blocked'],
    ],
    boost: 16,
    explain:
      "External content arrived while the candidate's attention was off-screen — two independent sensors agreeing.",
  },
  {
    key: 'phone-and-looking-away',
    label: 'Phone in view + looking away',
    withinMs: 15000,
    sequence: [
      ['vision_phone_detected', 'vision_phone_in_hand'],
      ['vision_looking_away', 'vision_looking_away_sustained'],
    ],
    boost: 20,
    explain: "A phone was in view and the candidate's gaze went off-screen — consistent with reading from the phone.",
  },
  {
    key: 'hands-hidden-looking-down',
    label: 'Hands hidden + looking down',
    withinMs: 15000,
    sequence: [['vision_hands_hidden'], ['vision_looking_away', 'vision_looking_away_sustained']],
    boost: 12,
    explain: 'Hands left the frame while the gaze dropped — consistent with using something below the desk.',
  },
  {
    key: 'multi-face-flagged-app',
    label: 'Second person + restricted app',
    withinMs: 120000,
    sequence: [['vision_multiple_faces', 'vision_multiple_faces_sustained'], ['app_flagged']],
    boost: 22,
    explain:
      "A second face and a restricted application were both present — the strongest 'someone is helping' pattern the system can see.",
  },
  {
    key: 'camera-covered-recorder',
    label: 'Camera covered + screen recorder',
    withinMs: 120000,
    sequence: [
      ['vision_camera_covered', 'vision_camera_disconnected', 'vision_camera_permission_revoked'],
      ['app_flagged'],
    ],
    boost: 14,
    explain:
      'The camera went dark or was cut around the time a restricted application was detected — consistent with disabling monitoring to do something unobserved.',
  },
]

export const DEFAULT_THRESHOLDS: PolicyThresholds = { medium: 40, high: 90, critical: 180 }
export const DEFAULT_HALF_LIFE_MS = 600_000
export const DEFAULT_COMBO_WINDOW_MS = 8_000

const BASE_WEIGHTS: Record<string, number> = {
  ...Object.fromEntries(
    [...BEHAVIOUR_EVENTS, ...WEBCAM_EVENTS].flatMap((entry) =>
      entry.weight === null ? [] : [[entry.type, entry.weight] as const],
    ),
  ),
  ...FLAGGED_APP_WEIGHTS,
}

export const BASE_POLICY: IntegrityPolicy = {
  version: 2,
  key: 'base',
  label: '',
  description: '',
  clipboard: 'allow',
  watchProcesses: false,
  watchDisplays: false,
  requireFullscreen: false,
  correlations: true,
  vision: { enabled: false },
  penalties: { enabled: false },
  weights: BASE_WEIGHTS,
  thresholds: DEFAULT_THRESHOLDS,
  decayHalfLifeMs: DEFAULT_HALF_LIFE_MS,
  comboWindowMs: DEFAULT_COMBO_WINDOW_MS,
}

function record(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null
}

/**
 * A policy with changes over it: top-level fields replaced; weights, thresholds and vision merged key
 * by key; penalties key by key, their categories too. Neither side is modified.
 */
export function mergePolicy(policy: IntegrityPolicy, changes: unknown): IntegrityPolicy {
  const given = record(changes)
  if (!given) return policy
  const merged = { ...policy, ...given } as IntegrityPolicy
  merged.weights = { ...policy.weights, ...record(given.weights) } as Record<string, number>
  merged.thresholds = { ...policy.thresholds, ...record(given.thresholds) } as PolicyThresholds
  merged.vision = { ...policy.vision, ...record(given.vision) } as IntegrityPolicy['vision']
  const penalties = record(given.penalties)
  merged.penalties = { ...policy.penalties, ...penalties } as IntegrityPolicy['penalties']
  const categories = record(penalties?.categories)
  if (policy.penalties.categories || categories) {
    merged.penalties.categories = { ...policy.penalties.categories, ...categories } as Record<string, PenaltyCategory>
  }
  return merged
}

const PRESET_CHANGES: readonly PolicyChanges[] = [
  {
    key: 'practice',
    label: 'Practice',
    description: 'Basic monitoring. Clipboard unrestricted.',
    clipboard: 'allow',
    watchProcesses: false,
    watchDisplays: false,
    requireFullscreen: false,
    thresholds: { medium: 60, high: 140, critical: 260 },
    decayHalfLifeMs: 480_000,
    comboWindowMs: 8_000,
  },
  {
    key: 'mock',
    label: 'Mock interview',
    description: 'Warns on app switches and external pastes. Nothing blocked.',
    clipboard: 'warn',
    watchProcesses: true,
    watchDisplays: true,
    requireFullscreen: false,
    thresholds: { medium: 40, high: 90, critical: 180 },
    decayHalfLifeMs: 600_000,
    comboWindowMs: 8_000,
  },
  {
    key: 'company',
    label: 'Company OA',
    description: 'Blocks external pastes. Monitoring enabled. Stricter scoring.',
    clipboard: 'restrict-external',
    watchProcesses: true,
    watchDisplays: true,
    requireFullscreen: false,
    thresholds: { medium: 30, high: 70, critical: 140 },
    decayHalfLifeMs: 900_000,
    comboWindowMs: 10_000,
    weights: { tab_switch: 12, blur: 6 },
    penalties: { enabled: true, maxTotalPct: 50 },
    vision: { captureEvidence: true },
  },
  {
    key: 'certification',
    label: 'Certification',
    description: 'Blocks copying and external pastes. Fullscreen required. Strictest mode.',
    clipboard: 'restrict-copy-and-external',
    watchProcesses: true,
    watchDisplays: true,
    requireFullscreen: true,
    thresholds: { medium: 25, high: 60, critical: 120 },
    decayHalfLifeMs: 1_800_000,
    comboWindowMs: 12_000,
    weights: { tab_switch: 15, blur: 8, fullscreen_exit: 12 },
    penalties: {
      maxTotalPct: 70,
      categories: {
        app_switch: {
          label: 'App / tab switching',
          types: ['tab_switch', 'blur'],
          freeWarnings: 2,
          basePct: 3,
          escalation: 0.75,
          maxPct: 30,
        },
      },
    },
  },
]

/** The preset keys in the order the builder offers them. */
export const POLICY_PRESET_KEYS = PRESET_CHANGES.map((changes) => changes.key as string)

/** Every preset, each the previous one with its own changes merged over it. */
export const POLICY_PRESETS: Readonly<Record<string, IntegrityPolicy>> = (() => {
  const presets: Record<string, IntegrityPolicy> = {}
  let previous = BASE_POLICY
  for (const changes of PRESET_CHANGES) {
    previous = mergePolicy(previous, changes)
    presets[previous.key] = previous
  }
  return presets
})()

/** The policy of an attempt: its named preset (practice when missing or unknown) with its overrides. */
export function resolvePolicy(proctoring: unknown): IntegrityPolicy {
  const given = record(proctoring)
  const key = given?.integrity
  const preset =
    typeof key === 'string' && Object.hasOwn(POLICY_PRESETS, key) ? POLICY_PRESETS[key] : POLICY_PRESETS.practice
  return mergePolicy(preset, given?.integrityOverrides)
}

export interface PolicyEvent {
  type: string
  detail?: unknown
}

function weightOf(weights: Record<string, number>, key: string): number | null {
  const weight = Object.hasOwn(weights, key) ? weights[key] : undefined
  return typeof weight === 'number' && Number.isFinite(weight) ? weight : null
}

/** Base weight of an event; a flagged program weighs by its category when the policy names it. */
export function eventWeight(policy: Pick<IntegrityPolicy, 'weights'>, event: PolicyEvent): number {
  const weights = record(policy.weights) ?? {}
  const category = record(event.detail)?.category
  if (event.type === 'app_flagged' && typeof category === 'string') {
    const byCategory = weightOf(weights as Record<string, number>, `app_flagged:${category}`)
    if (byCategory !== null) return byCategory
  }
  return weightOf(weights as Record<string, number>, event.type) ?? 0
}

/** The catalogue's words for an event; an unknown kind is shown under its own name. */
export function describeEvent(type: string, detail?: unknown) {
  const entry = Object.hasOwn(EVENT_CATALOGUE, type) ? EVENT_CATALOGUE[type] : null
  return {
    type,
    detail,
    label: entry?.label ?? type,
    severity: entry?.severity ?? ('info' as Severity),
    confidence: entry?.confidence ?? 0.5,
    explain: entry?.explain ?? '',
    warn: entry?.warn ?? null,
  }
}
