// What the competitive-programming pages need of the signed-in account. Accounts sit above the
// sites in the layering, so the route table hands these in.

export interface CpAccount {
  /** The profile's Codeforces handle; empty while none is linked or the profile has not arrived. */
  codeforcesHandle: string
  /** Stores the handle in the profile; failures are the caller's to ignore. */
  saveCodeforcesHandle: (handle: string) => Promise<void>
}

export interface CpPageProps {
  account: CpAccount
}
