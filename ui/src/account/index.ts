// What other features may use of accounts: the signed-in user, its profile and the account
// operations. Nothing here loads the identity service's SDK; the provider that does is mounted by
// the entry script.
export { useAuth } from './auth/context'
export type { AuthValue, User, UserProfile } from './auth/context'
export { AvatarPhoto } from './AvatarPhoto'
