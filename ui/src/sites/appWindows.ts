// The pages' only way to the core's embedded panels, separate windows and the system browser, and
// the labels that name panels and windows in the core's one label space. Commands of one label are
// issued one after another (see `queued`); the core itself does not order them.

import { invoke } from '@/core/ipc'

// Label prefixes, one per kind of panel or window.
/** Panel of an exam's Codeforces question (id: question slug). */
export const CF_EMBED = 'cf-embed'
/** Panel of an exam's LeetCode question; the only panels whose page may report LeetCode answers. */
export const LEETCODE_EMBED = 'leetcode-embed'
/** Panel of a CP contest problem (id: test id, contest id and the problem's position from 0). */
export const CPCONTEST_EMBED = 'cpcontest-embed'
/** Panel of a CP sheet problem (id: sheet slug). */
export const CPSHEET_EMBED = 'cpsheet-embed'
/** Panel of a lecture's LeetCode problem (id: lecture id). */
export const PLAYLIST_LEETCODE = 'playlist-leetcode'
/** Window of a CP problem workspace (id: the workspace's panel label, else the slug). */
export const CP_EMBED_EXT = 'cp-embed-ext'
/** Window of a CP sheet problem (id: sheet slug). */
export const CPSHEET_WINDOW = 'cpsheet'
/** Window of an exam's Codeforces question (id: question slug). */
export const CF_WINDOW = 'cf'
/** Window of a LeetCode problem (id: question slug or lecture id). */
export const LEETCODE_WINDOW = 'leetcode'
/** Window of a note's outside link (id: the address). */
export const NOTE_LINK = 'note-link'
/** The exam page's LeetCode sign-in window (a whole label, no id). */
export const LEETCODE_SIGNIN = 'leetcode-signin'
/** Windows the core opens for a panel's pop-ups, "embed-popup-<n>" (named by the core). */
export const EMBED_POPUP = 'embed-popup'

/**
 * `prefix` + "-" + `id` with every character other than an ASCII letter, digit or "-" turned into
 * "-", so a slug, an address or a lecture id always makes a label the core accepts. An empty or
 * missing id reads as "page".
 */
export function windowLabel(prefix: string, id?: string | number | null): string {
  const part = id === undefined || id === null || String(id) === '' ? 'page' : String(id)
  return `${prefix}-${part}`.replace(/[^A-Za-z0-9-]/g, '-')
}

/**
 * Hands `url` to the system's default handler. The core opens only http(s), mailto and tel
 * addresses; anything it refuses (a "file:" link in a note, say) is logged and nothing opens.
 * Never rejects.
 */
export async function openInBrowser(url: string): Promise<void> {
  if (!url) return
  try {
    await invoke('plugin:opener|open_url', { url })
  } catch (error) {
    console.warn('[appWindows] system browser open failed:', error)
  }
}

/**
 * Shows `url` in the core's separate window `label` (an open window of that label is only brought
 * forward and keeps its page). When the core cannot make the window, the address goes to the system
 * browser instead, so the user still reaches it. Never rejects.
 */
export async function openExternalWindow({
  label,
  url,
  title,
}: {
  label: string
  url: string
  title?: string
}): Promise<void> {
  if (!url) return
  try {
    await invoke('open_external_window', { label, url, title: title || url })
  } catch (error) {
    console.warn('[appWindows] in-app window failed, falling back to browser:', error)
    await openInBrowser(url)
  }
}

export interface LeetCodeLoginStatus {
  signedIn: boolean
  cookies: string[]
}

/**
 * Whether the LeetCode session cookie is set, read through panel `label` (else the main window).
 * Never rejects: a failure reads as signed out.
 */
export async function leetcodeLoginStatus(label?: string | null): Promise<LeetCodeLoginStatus> {
  try {
    return await invoke('leetcode_login_status', { label: label ?? null })
  } catch (error) {
    console.warn('[appWindows] leetcode login status failed:', error)
    return { signedIn: false, cookies: [] }
  }
}

// ---- embedded panels -------------------------------------------------------------------------

/** What the core did for `embedWebview`: reused a live view, and whether its page had loaded. */
export interface EmbedOutcome {
  adopted: boolean
  alreadyLoaded: boolean
}

/** The payload of "cf-panel-loaded": the panel's label and the address that finished loading. */
export interface PanelLoadInfo {
  label: string
  url: string
}

export interface PanelBounds {
  x: number
  y: number
  width: number
  height: number
}

export const PANEL_LOADED_EVENT = 'cf-panel-loaded'

// label -> the promise of the last command issued for it; entries stay for the page's life.
const tails = new Map<string, Promise<unknown>>()

/**
 * Runs `command` once every earlier command of `label` has settled, either way, so that an embed
 * issued while a close of the same label is pending reaches the core after it. The caller gets its
 * own command's result; a failure does not hold up the next command.
 */
function queued<T>(label: string, command: () => Promise<T>): Promise<T> {
  const before = tails.get(label) ?? Promise.resolve()
  const mine = before.then(command, command)
  tails.set(
    label,
    mine.catch(() => undefined),
  )
  return mine
}

/**
 * Creates the panel `label` over the given rectangle (logical pixels of this window), or moves and
 * shows the live one of that label. A new panel starts hidden when `visible` is false.
 */
export function embedWebview({
  label,
  url,
  x,
  y,
  width,
  height,
  dark = false,
  forceNavigate = false,
  visible,
}: PanelBounds & {
  label: string
  url: string
  dark?: boolean
  forceNavigate?: boolean
  visible?: boolean
}): Promise<EmbedOutcome> {
  return queued(label, () => invoke('embed_webview', { label, url, x, y, width, height, dark, forceNavigate, visible }))
}

export function updateWebviewBounds({ label, x, y, width, height }: PanelBounds & { label: string }): Promise<null> {
  return queued(label, () => invoke('update_webview_bounds', { label, x, y, width, height }))
}

export function setWebviewVisible(label: string, visible: boolean): Promise<null> {
  return queued(label, () => invoke('set_webview_visible', { label, visible }))
}

export function setWebviewTheme(label: string, dark: boolean): Promise<null> {
  return queued(label, () => invoke('set_webview_theme', { label, dark: !!dark }))
}

/** Loads `url` in the panel; an empty address does nothing. */
export function navigateWebview(label: string, url: string): Promise<null> {
  if (!url) return Promise.resolve(null)
  return queued(label, () => invoke('navigate_webview', { label, url }))
}

export function closeWebview(label: string): Promise<null> {
  return queued(label, () => invoke('close_webview', { label }))
}
