// Whether the identity SDK has a signed-in user saved in the web view's IndexedDB, read straight from
// its database. The SDK answers the same question only after its own start (a test write and delete
// in that database, then, for a saved user, a call to the service), which is what the login form of
// a signed-out start used to wait for. A saved user still waits for the SDK, so that a signed-in
// start never shows the form.

/** The SDK's database, object store and record key (its persistence layout, pinned with its version). */
export const SESSION_DB = 'firebaseLocalStorageDb'
export const SESSION_STORE = 'firebaseLocalStorage'
export const sessionKey = (apiKey: string, appName: string) => `firebase:authUser:${apiKey}:${appName}`

/**
 * True when a user record is saved under `key`, false when none is (no database, no store, no
 * record), null when the storage could not be read: then only the SDK can tell.
 */
export function readStoredSession(
  key: string,
  idb: IDBFactory | undefined = globalThis.indexedDB,
): Promise<boolean | null> {
  return new Promise((resolve) => {
    if (!idb) return resolve(null)
    let request: IDBOpenDBRequest
    try {
      request = idb.open(SESSION_DB)
    } catch {
      return resolve(null)
    }
    request.onupgradeneeded = () => {
      // The database does not exist yet. Aborting keeps this look from creating it, which is the
      // SDK's to do (with its store) when it opens the database itself.
      resolve(false)
      request.transaction?.abort()
    }
    request.onerror = () => resolve(null)
    request.onblocked = () => resolve(null)
    request.onsuccess = () => {
      const db = request.result
      const done = (answer: boolean | null) => {
        db.close()
        resolve(answer)
      }
      if (!db.objectStoreNames.contains(SESSION_STORE)) return done(false)
      try {
        const get = db.transaction(SESSION_STORE, 'readonly').objectStore(SESSION_STORE).get(key)
        get.onsuccess = () => {
          const record = get.result as { value?: unknown } | undefined
          done(record?.value != null)
        }
        get.onerror = () => done(null)
      } catch {
        done(null)
      }
    }
  })
}
