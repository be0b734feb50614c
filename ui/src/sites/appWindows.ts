// The pages' way to the core's separate windows and to the system browser, and the labels that
// name panels and windows in the core's one label space.

import { invoke } from '@/core/ipc'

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
