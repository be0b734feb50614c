declare const __QUARN_SETTINGS__: Record<string, unknown>
declare const __QUARN_AUTOMATION__: boolean
