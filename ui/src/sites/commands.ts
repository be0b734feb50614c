// The Codeforces look-ups the core makes for the pages (the maker's web site answers the same shapes
// on its proxy paths when a command fails).

/**
 * `cf_profile`: the judge's user record and rating changes (oldest first; empty when that part of
 * the look-up failed), or status "FAILED" with the judge's comment.
 */
export interface CodeforcesProfileAnswer {
  status: string
  comment?: string
  info?: Record<string, unknown>
  ratings?: Record<string, unknown>[]
}

declare module '@/core/ipc' {
  interface Commands {
    /** Creates the panel, or moves and shows the live one of that label. */
    embed_webview: {
      args: {
        label: string
        url: string
        x: number
        y: number
        width: number
        height: number
        dark?: boolean
        forceNavigate?: boolean
        visible?: boolean
      }
      result: { adopted: boolean; alreadyLoaded: boolean }
    }
    update_webview_bounds: {
      args: { label: string; x: number; y: number; width: number; height: number }
      result: null
    }
    set_webview_visible: { args: { label: string; visible: boolean }; result: null }
    set_webview_theme: { args: { label: string; dark: boolean }; result: null }
    navigate_webview: { args: { label: string; url: string }; result: null }
    /** Hides the panel, closes it 150 ms later and forgets that its page had loaded. */
    close_webview: { args: { label: string }; result: null }
    cf_profile: { args: { handle: string }; result: CodeforcesProfileAnswer }
    /** The judge's answer about the handle's submissions, as it comes. */
    cf_status: { args: { handle: string }; result: unknown }
    /** Opens, or only brings forward, the separate window `label`; error text on a bad address. */
    leetcode_login_status: { args: { label: string | null }; result: { signedIn: boolean; cookies: string[] } }
    /** The LeetCode GraphQL answer, as the signed-in panel's page received it. */
    leetcode_recent_ac: { args: { username: string; limit: number; label: string | null }; result: unknown }
    open_external_window: { args: { label: string; url: string; title: string }; result: null }
  }
}
