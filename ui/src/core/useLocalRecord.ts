import { useCallback, useState } from 'react'
import { readLocal, writeLocal } from '@/core/storage'

/**
 * A browser-local record under `key`, read again whenever the key changes (another question, bank
 * or user) and written at once on every change.
 */
export function useLocalRecord<T>(key: string, parse: (text: string | null) => T, serialize: (value: T) => string) {
  const [state, setState] = useState(() => ({ key, value: parse(readLocal(key)) }))
  let current = state
  if (state.key !== key) {
    // the new key's record replaces the old one in this very render, so no frame shows the previous
    // question's record
    current = { key, value: parse(readLocal(key)) }
    setState(current)
  }
  const set = useCallback(
    (value: T) => {
      setState({ key, value })
      writeLocal(key, serialize(value))
    },
    [key, serialize],
  )
  return [current.value, set] as const
}
