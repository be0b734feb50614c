import { useId, useState, type FormEvent } from 'react'
import { KeyRound, LoaderCircle } from 'lucide-react'
import { useAuth } from '../auth/context'
import { passwordErrorMessage, passwordProblem } from './profileForm'
import { StatusLine, type Status } from './StatusLine'

/** Shown only to accounts that sign in with an e-mail and a password. */
export function PasswordCard() {
  const { changePassword } = useAuth()
  const [current, setCurrent] = useState('')
  const [next, setNext] = useState('')
  const [confirm, setConfirm] = useState('')
  const [busy, setBusy] = useState(false)
  const [status, setStatus] = useState<Status | null>(null)
  const ids = { current: useId(), next: useId(), confirm: useId() }

  const submit = async (e: FormEvent) => {
    e.preventDefault()
    setStatus(null)
    const problem = passwordProblem(next, confirm)
    if (problem) {
      setStatus({ type: 'err', text: problem })
      return
    }
    setBusy(true)
    try {
      await changePassword(current, next)
      setStatus({ type: 'ok', text: 'Password updated.' })
      setCurrent('')
      setNext('')
      setConfirm('')
    } catch (err) {
      setStatus({ type: 'err', text: passwordErrorMessage(err) })
    } finally {
      setBusy(false)
    }
  }

  const rows: [string, string, string, (v: string) => void, string][] = [
    [ids.current, 'Current password', current, setCurrent, 'current-password'],
    [ids.next, 'New password', next, setNext, 'new-password'],
    [ids.confirm, 'Confirm new password', confirm, setConfirm, 'new-password'],
  ]
  return (
    <form className="settings-card flex flex-col gap-4 p-5" onSubmit={(e) => void submit(e)} noValidate>
      <div className="flex items-center gap-2.5">
        <span
          className="flex h-8 w-8 items-center justify-center rounded-lg"
          style={{ background: 'color-mix(in srgb, var(--purple) 14%, transparent)', color: 'var(--purple)' }}
        >
          <KeyRound size={16} />
        </span>
        <h2 className="text-sm font-semibold">Change password</h2>
      </div>
      {rows.map(([id, label, value, setValue, autoComplete]) => (
        <div key={id} className="flex flex-col gap-1.5">
          <label htmlFor={id} className="text-xs font-semibold" style={{ color: 'var(--ink)' }}>
            {label}
          </label>
          <input
            id={id}
            type="password"
            className="settings-input"
            value={value}
            autoComplete={autoComplete}
            onChange={(e) => setValue(e.target.value)}
          />
        </div>
      ))}
      <StatusLine status={status} />
      <button type="submit" className="btn-primary" disabled={busy}>
        {busy && <LoaderCircle size={15} className="animate-spin" />}
        Update password
      </button>
    </form>
  )
}
