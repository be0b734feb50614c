/** A promise with its resolve and reject at hand, for holding a fake command's answer back. */
export function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((yes, no) => {
    resolve = yes
    reject = no
  })
  return { promise, resolve, reject }
}

export type Deferred<T> = ReturnType<typeof deferred<T>>
