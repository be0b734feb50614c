// The profile form: photo, the fields other pages read and the two judge handles. The fields follow
// the profile held by the sign-in context: whenever that object changes (first arrival, a save, a
// new photo) they are refilled from it and unsaved edits are dropped.

import { useId, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react'
import { Camera, ExternalLink, LoaderCircle } from 'lucide-react'
import { CODEFORCES_HOST, codeforcesProfileUrl, handleFromInput } from '@/sites'
import { useAuth } from '../auth/context'
import { AvatarPhoto } from '../AvatarPhoto'
import { settings } from '@/core/settings'
import { checkProfileSave, fieldsFromProfile, photoProblem, type ProfileField, type ProfileFields } from './profileForm'
import { StatusLine, type Status } from './StatusLine'

const LEETCODE_HOST = settings.leetcodeSite.replace(/^https?:\/\//, '').replace(/\/+$/, '')
const HANDLE_EXAMPLE = 'e.g. byte_wrangler'

export function avatarInitial(displayName?: string, email?: string | null): string {
  return (displayName || email || '?').charAt(0).toUpperCase()
}

export function ProfileCard() {
  const { user, profile, updateUserProfile, updateAvatar } = useAuth()
  const [fields, setFields] = useState<ProfileFields>(() => fieldsFromProfile(profile))
  const [saving, setSaving] = useState(false)
  const [profileStatus, setProfileStatus] = useState<Status | null>(null)
  const [photoBusy, setPhotoBusy] = useState(false)
  const [photoStatus, setPhotoStatus] = useState<Status | null>(null)
  const fileRef = useRef<HTMLInputElement>(null)

  const [fieldsOf, setFieldsOf] = useState(profile)
  if (fieldsOf !== profile) {
    setFieldsOf(profile)
    setFields(fieldsFromProfile(profile))
  }

  const set = (key: ProfileField) => (e: ChangeEvent<HTMLInputElement>) => {
    const value = e.target.value
    setFields((f) => ({ ...f, [key]: value }))
  }
  // the text input of one profile field, for a Field to place under its label
  const input = (key: ProfileField, placeholder: string) => (id: string) => (
    <input id={id} className="settings-input" value={fields[key]} onChange={set(key)} placeholder={placeholder} />
  )

  const save = async (e: FormEvent) => {
    e.preventDefault()
    setSaving(true)
    setProfileStatus(null)
    try {
      const checked = await checkProfileSave(fields, profile?.codeforcesHandle)
      if (!checked.ok) {
        setProfileStatus({ type: 'err', text: checked.message })
        return
      }
      const { patch } = checked
      try {
        await updateUserProfile(patch)
      } catch {
        setProfileStatus({ type: 'err', text: "Couldn't save changes. Try again." })
        return
      }
      setFields((f) => ({ ...f, codeforcesHandle: patch.codeforcesHandle, leetcodeHandle: patch.leetcodeHandle }))
      setProfileStatus({ type: 'ok', text: 'Profile saved.' })
    } finally {
      setSaving(false)
    }
  }

  const choosePhoto = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target
    const file = input.files?.[0]
    if (!file) return
    try {
      const problem = photoProblem(file)
      if (problem) {
        setPhotoStatus({ type: 'err', text: problem })
        return
      }
      setPhotoStatus(null)
      setPhotoBusy(true)
      try {
        await updateAvatar(file)
        setPhotoStatus({ type: 'ok', text: 'Profile photo updated.' })
      } catch {
        setPhotoStatus({ type: 'err', text: "Couldn't save photo. Try again." })
      } finally {
        setPhotoBusy(false)
      }
    } finally {
      // emptied so that choosing the same file again fires a change
      input.value = ''
    }
  }

  const openChooser = () => fileRef.current?.click()
  const codeforcesHandle = handleFromInput(fields.codeforcesHandle)
  const leetcodeHandle = fields.leetcodeHandle.trim()
  const photo = profile?.photoURL

  return (
    <form className="settings-card overflow-hidden" onSubmit={(e) => void save(e)} noValidate>
      <div
        className="flex flex-wrap items-center gap-4 border-b px-5 py-5 sm:px-6"
        style={{ borderColor: 'var(--line)', background: 'color-mix(in srgb, var(--blue) 5%, var(--surface))' }}
      >
        <div className="relative h-16 w-16 shrink-0">
          <span
            className="flex h-16 w-16 items-center justify-center overflow-hidden rounded-full text-xl font-semibold text-white"
            style={{ background: 'linear-gradient(135deg, var(--blue-fill), var(--purple-fill))' }}
            data-testid="profile-avatar"
          >
            <AvatarPhoto photo={photo} fallback={avatarInitial(profile?.displayName, user?.email)} />
          </span>
          <button
            type="button"
            aria-label="Change profile photo"
            disabled={photoBusy}
            onClick={openChooser}
            className="absolute -right-1 -bottom-1 flex h-7 w-7 items-center justify-center rounded-full border-2 text-white"
            style={{ background: 'var(--ink)', borderColor: 'var(--surface)' }}
          >
            {photoBusy ? <LoaderCircle size={13} className="animate-spin" /> : <Camera size={13} />}
          </button>
          <input
            ref={fileRef}
            type="file"
            accept="image/*"
            hidden
            data-testid="photo-input"
            onChange={(e) => void choosePhoto(e)}
          />
        </div>
        <div className="min-w-0 flex-1">
          <div className="truncate text-base font-semibold" style={{ color: 'var(--ink)' }}>
            {profile?.displayName || 'Your profile'}
          </div>
          <div className="truncate text-sm" style={{ color: 'var(--text-soft)' }}>
            {user?.email}
          </div>
          <div className="mt-1">
            <StatusLine status={photoStatus} />
          </div>
        </div>
        <button
          type="button"
          className="btn-secondary"
          title="JPG or PNG, up to 5MB"
          disabled={photoBusy}
          onClick={openChooser}
        >
          Change photo
        </button>
      </div>

      <div className="flex flex-col gap-4 px-5 py-5 sm:px-6">
        <div className="grid gap-4 sm:grid-cols-2">
          <Field label="Display name">{input('displayName', 'Your name')}</Field>
          <Field label="Headline">{input('headline', 'e.g. CSE · Competitive Programmer')}</Field>
        </div>
        <Field label="Email" hint="Sign-in email, can't be changed here.">
          {(id) => <input id={id} className="settings-input" value={user?.email ?? ''} disabled readOnly />}
        </Field>

        <div className="settings-divider mt-2">Academic</div>
        <Field label="College / Organization">{input('college', 'e.g. Northfield Institute of Technology')}</Field>
        <div className="grid gap-4 sm:grid-cols-2">
          <Field label="Branch / Department">{input('branch', 'e.g. Computer Science')}</Field>
          <Field label="Graduation year">{input('gradYear', 'e.g. 2027')}</Field>
        </div>

        <div className="settings-divider mt-2">Competitive programming</div>
        <Field
          label="Codeforces handle"
          hint={
            codeforcesHandle ? undefined : 'Used by OA submission verification, accepts a bare handle or a profile URL.'
          }
          link={
            codeforcesHandle
              ? { href: codeforcesProfileUrl(codeforcesHandle), text: `${CODEFORCES_HOST}/profile/${codeforcesHandle}` }
              : undefined
          }
        >
          {input('codeforcesHandle', HANDLE_EXAMPLE)}
        </Field>
        <Field
          label="LeetCode username"
          hint={leetcodeHandle ? undefined : 'Used by OA LeetCode Verify — must match your public LeetCode username.'}
          link={
            leetcodeHandle
              ? { href: `${settings.leetcodeSite}/u/${leetcodeHandle}/`, text: `${LEETCODE_HOST}/u/${leetcodeHandle}` }
              : undefined
          }
        >
          {input('leetcodeHandle', HANDLE_EXAMPLE)}
        </Field>

        <div className="settings-divider mt-2">Career</div>
        <Field label="Target companies">{input('targetCompanies', 'e.g. Acme Corp, Globex, Initech')}</Field>
      </div>

      <div
        className="flex flex-wrap items-center justify-between gap-3 border-t px-5 py-4 sm:px-6"
        style={{ borderColor: 'var(--line)' }}
      >
        <StatusLine status={profileStatus} />
        <button type="submit" className="btn-primary ml-auto" disabled={saving}>
          {saving && <LoaderCircle size={15} className="animate-spin" />}
          Save changes
        </button>
      </div>
    </form>
  )
}

interface FieldProps {
  label: string
  hint?: string
  link?: { href: string; text: string }
  children: (id: string) => ReactNode
}

function Field({ label, hint, link, children }: FieldProps) {
  const id = useId()
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <label htmlFor={id} className="text-xs font-semibold" style={{ color: 'var(--ink)' }}>
        {label}
      </label>
      {children(id)}
      {hint && (
        <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
          {hint}
        </span>
      )}
      {link && (
        <a
          href={link.href}
          target="_blank"
          rel="noopener noreferrer"
          className="inline-flex w-fit items-center gap-1 text-xs font-medium"
          style={{ color: 'var(--blue)' }}
        >
          {link.text}
          <ExternalLink size={12} />
        </a>
      )}
    </div>
  )
}
