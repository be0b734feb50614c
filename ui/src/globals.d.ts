declare const __QUARN_SETTINGS__: Record<string, unknown>
declare const __QUARN_AUTOMATION__: boolean
/** The moment of the build, e.g. "2026-09-04T14:29:13.863Z". */
declare const __QUARN_BUILD_TIME__: string
