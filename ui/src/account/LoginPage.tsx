import { useState, useSyncExternalStore, type FormEvent, type ReactNode } from 'react'
import { Navigate, useNavigate } from 'react-router'
import { ArrowLeft, CircleAlert, CircleCheck, Eye, EyeOff, Loader2, Lock, Mail } from 'lucide-react'
import { useAuth } from './auth/context'
import { authErrorMessage } from './authErrorMessage'
import { logoUrl } from '@/core/logo'
import { usePrefersReducedMotion } from '@/core/mediaQuery'

type Mode = 'signin' | 'signup' | 'reset'

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/

export function isValidEmail(email: string): boolean {
  return EMAIL_PATTERN.test(email.trim())
}

const TEXTS: Record<Mode, { heading: string; line: string; button: string }> = {
  signin: { heading: 'Welcome back', line: 'Sign in to pick up right where you left off.', button: 'Sign in' },
  signup: { heading: 'Create your account', line: 'Start tracking your prep in one place.', button: 'Create account' },
  reset: {
    heading: 'Reset your password',
    line: "Enter your account email and we'll send you a reset link.",
    button: 'Email me a reset link',
  },
}

// The chips float with a transform alone, on layers of their own, so a step of the float repaints
// nothing: the compositor only places the chips again. The float moves one whole pixel at a time, 8 steps
// up and 8 down every 4 s: a frame is drawn only when a chip moves, 4 times a second for all three
// (their one-second offsets keep their steps on the same quarter seconds), where a smooth float draws
// every frame the screen shows. The glow is a radial gradient soft enough by itself, so nothing under
// the chips is filtered. The float waits while the window is hidden and never runs with reduced motion
// preferred.
const STYLE = `
.login-field { border: 1px solid var(--line); background: var(--surface); transition: border-color .15s, box-shadow .15s; }
.login-field:focus-within { border-color: color-mix(in srgb, var(--blue) 60%, var(--line)); box-shadow: 0 0 0 3px color-mix(in srgb, var(--blue) 12%, transparent); }
.login-primary { background: linear-gradient(135deg, var(--blue-fill), var(--purple-fill)); box-shadow: var(--shadow-sm); transition: transform .15s, box-shadow .15s; }
.login-primary:hover:not(:disabled) { transform: translateY(-2px); box-shadow: var(--shadow-md); }
.login-google { transition: transform .15s, border-color .15s; }
.login-google:hover:not(:disabled) { transform: translateY(-1px); border-color: color-mix(in srgb, var(--blue) 40%, var(--line)); }
.login-chip--float { animation: login-float 4s steps(8) infinite; will-change: transform; }
.login-hero[data-paused] .login-chip--float { animation-play-state: paused; }
.login-dots { background-image: radial-gradient(rgba(255,255,255,.08) 1px, transparent 1px); background-size: 22px 22px; }
.login-glow { background: radial-gradient(circle, color-mix(in srgb, var(--blue) 34%, transparent), color-mix(in srgb, var(--blue) 22%, transparent) 28%, color-mix(in srgb, var(--blue) 8%, transparent) 52%, transparent 66%); }
@keyframes login-float { 0%, 100% { transform: translateY(0); } 50% { transform: translateY(-8px); } }
@media (prefers-reduced-motion: reduce) {
  .login-chip--float { animation: none; }
  .login-primary:hover:not(:disabled) { transform: none; }
}
`

function GoogleMark() {
  return (
    <svg width="17" height="17" viewBox="0 0 48 48" aria-hidden="true">
      <path
        fill="#FFC107"
        d="M43.6 20.1H42V20H24v8h11.3C33.7 32.7 29.2 36 24 36c-6.6 0-12-5.4-12-12s5.4-12 12-12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 12.9 4 4 12.9 4 24s8.9 20 20 20 20-8.9 20-20c0-1.3-.1-2.6-.4-3.9z"
      />
      <path
        fill="#FF3D00"
        d="M6.3 14.7l6.6 4.8C14.7 15.1 19 12 24 12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 16.3 4 9.7 8.3 6.3 14.7z"
      />
      <path
        fill="#4CAF50"
        d="M24 44c5.2 0 9.9-2 13.4-5.2l-6.2-5.2C29.2 35.1 26.7 36 24 36c-5.2 0-9.6-3.3-11.3-7.9l-6.5 5C9.5 39.6 16.2 44 24 44z"
      />
      <path
        fill="#1976D2"
        d="M43.6 20.1H42V20H24v8h11.3c-.8 2.2-2.2 4.2-4.1 5.6l6.2 5.2C37 39.2 44 34 44 24c0-1.3-.1-2.6-.4-3.9z"
      />
    </svg>
  )
}

function Field({ id, label, children, aside }: { id: string; label: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <div>
      <div className="mb-1.5 flex items-center justify-between text-xs font-semibold" style={{ color: 'var(--ink)' }}>
        <label htmlFor={id}>{label}</label>
        {aside}
      </div>
      {children}
    </div>
  )
}

function subscribeVisibility(notify: () => void) {
  document.addEventListener('visibilitychange', notify)
  return () => document.removeEventListener('visibilitychange', notify)
}

/** True while the window is hidden (minimised, on another workspace, covered by the screen lock). */
function usePageHidden(): boolean {
  return useSyncExternalStore(
    subscribeVisibility,
    () => document.visibilityState === 'hidden',
    () => false,
  )
}

const CHIPS = ['Codeforces sync', 'OA simulator', 'Daily streaks']

function Hero() {
  const hidden = usePageHidden()
  const still = usePrefersReducedMotion()
  return (
    <div
      className="login-hero login-dots relative hidden flex-1 flex-col items-center justify-center overflow-hidden lg:flex"
      style={{ background: 'var(--sidebar)' }}
      data-paused={hidden || undefined}
    >
      <div className="login-glow pointer-events-none absolute h-[480px] w-[480px] rounded-full" />
      <img src={logoUrl} alt="" width={88} height={88} className="relative rounded-2xl" draggable={false} />
      <h2 className="font-display relative mt-6 text-3xl font-bold tracking-tight" style={{ color: '#fff' }}>
        Built for the grind.
      </h2>
      <p className="relative mt-2 max-w-sm text-center text-sm" style={{ color: '#9aa1b2' }}>
        Everything you need for competitive programming and interview prep.
      </p>
      <div className="relative mt-8 flex gap-3">
        {CHIPS.map((chip, i) => (
          <span
            key={chip}
            className={`${still ? '' : 'login-chip--float '}rounded-full border px-3 py-1.5 text-xs font-medium`}
            style={{
              animationDelay: `${i}s`,
              color: '#e7e8ec',
              borderColor: 'rgba(255,255,255,.12)',
              background: 'rgba(255,255,255,.04)',
            }}
          >
            {chip}
          </span>
        ))}
      </div>
    </div>
  )
}

export default function LoginPage() {
  const { login, signup, loginWithGoogle, resetPassword, user, authLoading, googleEnabled } = useAuth()
  const navigate = useNavigate()
  const [mode, setMode] = useState<Mode>('signin')
  const [name, setName] = useState('')
  const [email, setEmail] = useState('')
  const [password, setPassword] = useState('')
  const [showPassword, setShowPassword] = useState(false)
  const [busy, setBusy] = useState(false)
  const [googleBusy, setGoogleBusy] = useState(false)
  const [error, setError] = useState('')
  const [resetSent, setResetSent] = useState(false)

  if (!authLoading && user) return <Navigate to="/" replace />

  const emailValid = isValidEmail(email)
  const texts = TEXTS[mode]

  const switchMode = (next: Mode) => {
    setMode(next)
    setError('')
    setResetSent(false)
  }

  const submit = async (e: FormEvent) => {
    e.preventDefault()
    setError('')
    if (!emailValid) {
      setError('Please enter a valid email address.')
      return
    }
    const trimmedEmail = email.trim()
    if (mode === 'reset') {
      setBusy(true)
      try {
        await resetPassword(trimmedEmail)
        setResetSent(true)
      } catch (err) {
        // never tell whether an account exists
        if ((err as { code?: string })?.code === 'auth/user-not-found') setResetSent(true)
        else setError(authErrorMessage(err))
      } finally {
        setBusy(false)
      }
      return
    }
    if (password.length < 6) {
      setError('Password should be at least 6 characters.')
      return
    }
    setBusy(true)
    try {
      if (mode === 'signup') await signup(trimmedEmail, password, name.trim() || undefined)
      else await login(trimmedEmail, password)
      navigate('/', { replace: true })
    } catch (err) {
      setError(authErrorMessage(err))
    } finally {
      setBusy(false)
    }
  }

  const google = async () => {
    setError('')
    setGoogleBusy(true)
    try {
      await loginWithGoogle()
      navigate('/', { replace: true })
    } catch (err) {
      setError(authErrorMessage(err))
    } finally {
      setGoogleBusy(false)
    }
  }

  const tab = (target: Mode, label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={mode === target}
      onClick={() => switchMode(target)}
      className="flex-1 rounded-lg py-2 text-sm font-semibold transition-colors"
      style={
        mode === target
          ? { background: 'var(--surface)', color: 'var(--ink)', boxShadow: 'var(--shadow-xs)' }
          : { color: 'var(--text-soft)' }
      }
    >
      {label}
    </button>
  )

  return (
    <div className="quarn-root flex min-h-screen w-full">
      <style>{STYLE}</style>
      <div
        className="flex w-full flex-col overflow-y-auto px-6 py-6 lg:w-[440px] lg:shrink-0"
        style={{ background: 'var(--surface)' }}
      >
        <div className="flex items-center gap-2.5">
          <img src={logoUrl} alt="" width={32} height={32} className="rounded-lg" draggable={false} />
          <span className="font-display text-lg font-bold tracking-tight" style={{ color: 'var(--ink)' }}>
            Quarn
          </span>
        </div>
        <div className="mx-auto flex w-full max-w-[22rem] flex-1 flex-col justify-center py-10">
          {mode === 'reset' && (
            <button
              type="button"
              onClick={() => switchMode('signin')}
              className="mb-5 inline-flex items-center gap-1.5 self-start text-sm font-medium"
              style={{ color: 'var(--text-soft)' }}
            >
              <ArrowLeft size={15} /> Back to sign in
            </button>
          )}
          <h1 className="font-display text-2xl font-bold tracking-tight">{texts.heading}</h1>
          <p className="mt-1.5 text-sm" style={{ color: 'var(--text-soft)' }}>
            {texts.line}
          </p>
          {mode !== 'reset' && (
            <div role="tablist" className="mt-6 flex gap-1 rounded-xl p-1" style={{ background: 'var(--surface-2)' }}>
              {tab('signin', 'Sign in')}
              {tab('signup', 'Sign up')}
            </div>
          )}

          {mode === 'reset' && resetSent ? (
            <div
              role="status"
              className="mt-6 flex gap-2.5 rounded-xl border p-4 text-sm"
              style={{ background: 'rgba(18,161,80,.08)', borderColor: 'rgba(18,161,80,.3)', color: 'var(--ink)' }}
            >
              <CircleCheck size={18} className="shrink-0" style={{ color: 'var(--green)' }} />
              <p>
                If an account exists for <strong>{email.trim()}</strong>, a password reset link is on its way. Check
                your inbox (and spam folder), then sign in with your new password.
              </p>
            </div>
          ) : (
            <form className="mt-6 flex flex-col gap-4" onSubmit={submit} noValidate>
              {mode === 'signup' && (
                <Field id="login-name" label="Full name">
                  <div className="login-field flex items-center rounded-xl px-3">
                    <input
                      className="h-11 w-full bg-transparent text-sm outline-none"
                      style={{ color: 'var(--ink)' }}
                      id="login-name"
                      placeholder="Your name"
                      autoComplete="name"
                      value={name}
                      onChange={(e) => setName(e.target.value)}
                    />
                  </div>
                </Field>
              )}
              <Field id="login-email" label="Email address">
                <div className="login-field flex items-center gap-2 rounded-xl px-3">
                  <Mail size={16} className="shrink-0" style={{ color: 'var(--text-soft)' }} />
                  <input
                    id="login-email"
                    type="email"
                    className="h-11 w-full bg-transparent text-sm outline-none"
                    style={{ color: 'var(--ink)' }}
                    placeholder="you@example.com"
                    autoComplete="email"
                    value={email}
                    onChange={(e) => setEmail(e.target.value)}
                  />
                  {emailValid && (
                    <CircleCheck
                      size={16}
                      className="shrink-0"
                      style={{ color: 'var(--green)' }}
                      data-testid="email-valid"
                    />
                  )}
                </div>
              </Field>
              {mode !== 'reset' && (
                <Field
                  id="login-password"
                  label="Password"
                  aside={
                    mode === 'signin' && (
                      <button
                        type="button"
                        className="text-xs font-semibold"
                        style={{ color: 'var(--blue)' }}
                        onClick={() => switchMode('reset')}
                      >
                        Forgot?
                      </button>
                    )
                  }
                >
                  <div className="login-field flex items-center gap-2 rounded-xl px-3">
                    <Lock size={16} className="shrink-0" style={{ color: 'var(--text-soft)' }} />
                    <input
                      id="login-password"
                      type={showPassword ? 'text' : 'password'}
                      className="h-11 w-full bg-transparent text-sm outline-none"
                      style={{ color: 'var(--ink)' }}
                      placeholder="••••••••"
                      autoComplete={mode === 'signup' ? 'new-password' : 'current-password'}
                      value={password}
                      onChange={(e) => setPassword(e.target.value)}
                    />
                    <button
                      type="button"
                      className="shrink-0"
                      style={{ color: 'var(--text-soft)' }}
                      aria-label={showPassword ? 'Hide password' : 'Show password'}
                      onClick={() => setShowPassword((s) => !s)}
                    >
                      {showPassword ? <EyeOff size={16} /> : <Eye size={16} />}
                    </button>
                  </div>
                </Field>
              )}
              {error && (
                <div
                  role="alert"
                  className="flex items-start gap-2 rounded-xl border px-3 py-2.5 text-sm"
                  style={{ color: 'var(--red)', background: 'rgba(239,68,68,.07)', borderColor: 'rgba(239,68,68,.3)' }}
                >
                  <CircleAlert size={16} className="mt-0.5 shrink-0" />
                  <span>{error}</span>
                </div>
              )}
              <button
                type="submit"
                disabled={busy}
                className="login-primary flex h-11 items-center justify-center gap-2 rounded-xl text-sm font-semibold text-white disabled:opacity-60"
              >
                {busy && <Loader2 size={16} className="animate-spin" />}
                {texts.button}
              </button>
            </form>
          )}

          {mode !== 'reset' && googleEnabled && (
            <>
              <div className="my-5 flex items-center gap-3">
                <span className="h-px flex-1" style={{ background: 'var(--line)' }} />
                <span className="text-[11px] uppercase tracking-widest" style={{ color: 'var(--text-soft)' }}>
                  or
                </span>
                <span className="h-px flex-1" style={{ background: 'var(--line)' }} />
              </div>
              <button
                type="button"
                disabled={googleBusy}
                onClick={google}
                className="login-google flex h-11 w-full items-center justify-center gap-2.5 rounded-xl border text-sm font-semibold disabled:opacity-60"
                style={{ borderColor: 'var(--line)', background: 'var(--surface)', color: 'var(--ink)' }}
              >
                {googleBusy ? <Loader2 size={17} className="animate-spin" /> : <GoogleMark />}
                Continue with Google
              </button>
            </>
          )}

          {mode !== 'reset' && (
            <p className="mt-6 text-center text-sm" style={{ color: 'var(--text-soft)' }}>
              {mode === 'signin' ? 'New to Quarn?' : 'Already have an account?'}{' '}
              <button
                type="button"
                className="font-semibold"
                style={{ color: 'var(--blue)' }}
                onClick={() => switchMode(mode === 'signin' ? 'signup' : 'signin')}
              >
                {mode === 'signin' ? 'Create an account' : 'Sign in'}
              </button>
            </p>
          )}
        </div>
      </div>
      <Hero />
    </div>
  )
}
