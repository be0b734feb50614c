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
