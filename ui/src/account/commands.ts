// The command account calls: the Google sign-in, which runs in the native core (loopback redirect
// with PKCE) and answers the ID token the identity service signs in with.

declare module '@/core/ipc' {
  interface Commands {
    oauth_google_signin: { args: { clientId: string }; result: { idToken: string } }
  }
}

export {}
