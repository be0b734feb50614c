// Build-time settings of the pages. The native build merges config/settings.json (and, for a test
// build, the overlay that points every outside service at a local fake) and Vite bakes the result in.

export interface FirebaseWebConfig {
  apiKey: string
  authDomain?: string
  projectId?: string
  storageBucket?: string
  messagingSenderId?: string
  appId?: string
}

export interface QuarnSettings {
  productName: string
  version: string
  docsSite: string
  makerSite: string
  oauthClientId: string
  /**
   * The judges' web addresses, for profile links and for reading a handle out of a pasted address;
   * both come from the shared settings file (config/settings.json), which the native side reads too.
   */
  codeforcesSite: string
  /** Host name of the judge's mirror (empty when there is none); it serves the same paths. */
  codeforcesMirrorHost: string
  leetcodeSite: string
  firebase: FirebaseWebConfig
  /** Local and test builds: base address of a local identity service, e.g. "http://127.0.0.1:18436". */
  identityEmulator?: string
  /** Local and test builds: "host:port" of a local document service. */
  firestoreEmulator?: string
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

export function readSettings(raw: Record<string, unknown>): QuarnSettings {
  const fb = (raw.firebase && typeof raw.firebase === 'object' ? raw.firebase : {}) as Record<string, unknown>
  const firebase: FirebaseWebConfig = { apiKey: text(fb.apiKey) }
  for (const key of ['authDomain', 'projectId', 'storageBucket', 'messagingSenderId', 'appId'] as const) {
    if (text(fb[key])) firebase[key] = text(fb[key])
  }
  return {
    productName: text(raw.productName) || 'Quarn',
    version: text(raw.version),
    docsSite: text(raw.docsSite),
    makerSite: text(raw.makerSite),
    oauthClientId: text(raw.oauthClientId),
    codeforcesSite: text(raw.codeforcesSite),
    codeforcesMirrorHost: text(raw.codeforcesMirrorHost),
    // The host setting may carry a port (a local service); it is kept as given.
    leetcodeSite: 'https://' + text(raw.leetcodeHost),
    firebase,
    identityEmulator: text(raw.identityEmulator) || undefined,
    firestoreEmulator: text(raw.firestoreEmulator) || undefined,
  }
}

export const settings: QuarnSettings = readSettings(__QUARN_SETTINGS__)
export const automation: boolean = __QUARN_AUTOMATION__
export const buildTime: string = __QUARN_BUILD_TIME__
