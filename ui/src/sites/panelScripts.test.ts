// @vitest-environment jsdom
// The scripts the native core hands to outside pages (src/sites/scripts), run in jsdom with their
// holes filled as the native side fills them. Each script reads the globals `location`, `document`,
// `window` and `indexedDB`; where a test needs to see a navigation or a cookie write, it runs the
// script with its own stand-ins for those names.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

function script(name: string, holes: Record<string, string> = {}): string {
  // Vitest runs from ui/; the scripts belong to the native core.
  let text = readFileSync(resolve(process.cwd(), '..', 'src', 'sites', 'scripts', name), 'utf8')
  for (const [hole, value] of Object.entries(holes)) text = text.split(hole).join(value)
  return text
}

type Globals = Partial<Record<'location' | 'document' | 'window' | 'indexedDB', unknown>>

function run(text: string, globals: Globals = {}) {
  const names = Object.keys(globals)
  new Function(...names, text)(...names.map((n) => globals[n as keyof Globals]))
}

const themeInit = (initial: boolean) =>
  script('theme_init.js', {
    __QUARN_DARK_CSS__: JSON.stringify('html[data-quarn-dark] body{background:#0e1013!important}'),
    __QUARN_INITIAL_DARK__: String(initial),
  })

function resetDocument() {
  document.documentElement.removeAttribute('data-quarn-dark')
  document.getElementById('__quarn_dark_style')?.remove()
  document.body.innerHTML = ''
  localStorage.clear()
  delete (window as unknown as Record<string, unknown>).__quarnApplyTheme
  delete (window as unknown as Record<string, unknown>).__quarnDark
}

describe('dark-theme script', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    resetDocument()
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it.each([
    ['stored "1" beats an initial light flag', '1', false, '1'],
    ['stored "0" beats an initial dark flag', '0', true, null],
    ['nothing stored: the initial flag', null, true, '1'],
    ['nothing stored, light', null, false, null],
  ])('%s', (_name, stored, initial, attribute) => {
    if (stored !== null) localStorage.setItem('__quarn_dark', stored)
    run(themeInit(initial))
    expect(document.documentElement.getAttribute('data-quarn-dark')).toBe(attribute)
    const style = document.getElementById('__quarn_dark_style')
    expect(style?.textContent ?? '').toBe(attribute ? 'html[data-quarn-dark] body{background:#0e1013!important}' : '')
    expect((window as unknown as { __quarnDark: boolean }).__quarnDark).toBe(attribute === '1')
    expect(localStorage.getItem('__quarn_dark')).toBe(attribute ? '1' : '0')
  })

  it('polls 41 times, 150 ms apart, picking up a change made while the page loads', () => {
    run(themeInit(false))
    const reads = vi.spyOn(Storage.prototype, 'getItem')
    vi.advanceTimersByTime(150 * 10)
    expect(reads).toHaveBeenCalledTimes(10)
    localStorage.setItem('__quarn_dark', '1')
    vi.advanceTimersByTime(150)
    expect(document.documentElement.getAttribute('data-quarn-dark')).toBe('1')
    vi.advanceTimersByTime(60_000)
    expect(reads).toHaveBeenCalledTimes(41)
    // After the last poll, a stored change waits for the next load.
    localStorage.setItem('__quarn_dark', '0')
    vi.advanceTimersByTime(1000)
    expect(document.documentElement.getAttribute('data-quarn-dark')).toBe('1')
  })

  it('puts the style back while dark when the page replaces its head', () => {
    localStorage.setItem('__quarn_dark', '1')
    run(themeInit(false))
    document.getElementById('__quarn_dark_style')?.remove()
    vi.advanceTimersByTime(150)
    expect(document.getElementById('__quarn_dark_style')?.textContent).not.toBe('')
  })

  it('the theme-apply one-liner stores the flag and applies it through the installed function', () => {
    run(themeInit(false))
    // The native side builds this text; a copy of it here keeps the two in step through the e2e suite.
    const applyEval = (dark: boolean) =>
      `(function(d){try{localStorage.setItem('__quarn_dark',d?'1':'0')}catch(e){}` +
      `if(typeof window.__quarnApplyTheme==='function')window.__quarnApplyTheme(d)})(${dark})`
    run(applyEval(true))
    expect(document.documentElement.getAttribute('data-quarn-dark')).toBe('1')
    run(applyEval(false))
    expect(document.documentElement.hasAttribute('data-quarn-dark')).toBe(false)
    expect(localStorage.getItem('__quarn_dark')).toBe('0')
  })
})

describe('mirror fallback', () => {
  const mirror = script('mirror_fallback.js', {
    __QUARN_MIRROR_HOST__: JSON.stringify('mirror.judge.test'),
    __QUARN_MAIN_HOST__: JSON.stringify('judge.test'),
  })

  function page(body: string, hostname: string) {
    const parsed = new URL(`https://${hostname}:8443/contest/1/problem/A?x=1`)
    const replace = vi.fn()
    const location = { hostname: parsed.hostname, href: parsed.href, replace }
    document.body.innerHTML = body
    run(mirror, { location })
    return replace
  }

  it.each([
    ['a placeholder on the mirror goes to the main host', 'Temporarily unavailable', 'mirror.judge.test', true],
    ['letter case of the placeholder is ignored', '  TEMPORARILY UNAVAILABLE, sorry ', 'mirror.judge.test', true],
    ['a normal page on the mirror stays', '<p>A. Sum</p><p>Read two integers.</p>', 'mirror.judge.test', false],
    [
      'the placeholder text elsewhere in a page stays',
      'Problem: temporarily unavailable? no',
      'mirror.judge.test',
      false,
    ],
    ['a long body stays', 'Temporarily unavailable ' + 'x'.repeat(200), 'mirror.judge.test', false],
    ['five child elements stay', 'Temporarily unavailable' + '<i></i>'.repeat(5), 'mirror.judge.test', false],
    ['the main host is left alone', 'Temporarily unavailable', 'judge.test', false],
    ['a host ending in the mirror host is not the mirror', 'Temporarily unavailable', 'x.mirror.judge.test', false],
  ])('%s', (_name, body, hostname, redirected) => {
    const replace = page(body, hostname)
    if (redirected) expect(replace).toHaveBeenCalledWith('https://judge.test:8443/contest/1/problem/A?x=1')
    else expect(replace).not.toHaveBeenCalled()
  })
})

describe('title stripper', () => {
  it('removes every title attribute, also of elements added or changed later', async () => {
    document.body.innerHTML = '<p id="a" title="one"><span title="two">x</span></p>'
    run(script('title_stripper.js'))
    expect(document.querySelectorAll('[title]')).toHaveLength(0)

    const later = document.createElement('div')
    later.innerHTML = '<b title="inner">y</b>'
    later.setAttribute('title', 'outer')
    document.body.appendChild(later)
    document.getElementById('a')!.setAttribute('title', 'again')
    await Promise.resolve()
    expect(document.querySelectorAll('[title]')).toHaveLength(0)
  })
})

describe('site-data clearing script', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('expires each cookie for every domain it may carry, clears storage and databases, then reloads bare', async () => {
    const writes: string[] = []
    const fakeDocument = {
      get cookie() {
        return 'sid=abc; theme=dark'
      },
      set cookie(value: string) {
        writes.push(value)
      },
    }
    const deleted: string[] = []
    const fakeIndexedDB = {
      databases: () => Promise.resolve([{ name: 'cache' }, { name: 'drafts' }]),
      deleteDatabase: (name: string) => deleted.push(name),
    }
    const replace = vi.fn()
    const location = {
      hostname: 'a.b.c',
      origin: 'https://a.b.c',
      pathname: '/problems/x/',
      href: 'https://a.b.c/problems/x/?tab=1#top',
      replace,
    }
    localStorage.setItem('k', 'v')
    sessionStorage.setItem('k', 'v')
    run(script('site_data_clear.js'), {
      location,
      document: fakeDocument,
      window: { indexedDB: fakeIndexedDB },
      indexedDB: fakeIndexedDB,
    })
    const gone = (name: string) => `${name}=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/`
    const expected = ['sid', 'theme'].flatMap((n) => [
      gone(n),
      ...['a.b.c', '.a.b.c', 'b.c', '.b.c'].map((d) => `${gone(n)}; domain=${d}`),
    ])
    expect(writes).toEqual(expected)
    expect(localStorage.length).toBe(0)
    expect(sessionStorage.length).toBe(0)
    await vi.advanceTimersByTimeAsync(0)
    expect(deleted).toEqual(['cache', 'drafts'])
    expect(replace).not.toHaveBeenCalled()
    vi.advanceTimersByTime(250)
    expect(replace).toHaveBeenCalledWith('https://a.b.c/problems/x/')
  })

  it('on a host of two labels adds no parent domain', () => {
    const writes: string[] = []
    const fakeDocument = {
      get cookie() {
        return 'sid=1'
      },
      set cookie(value: string) {
        writes.push(value)
      },
    }
    const location = { hostname: 'b.c', origin: 'https://b.c', pathname: '/', replace: vi.fn() }
    run(script('site_data_clear.js'), { location, document: fakeDocument, window: {}, indexedDB: undefined })
    expect(writes.map((w) => w.split('domain=')[1] ?? '')).toEqual(['', 'b.c', '.b.c'])
  })
})

describe('login network probe', () => {
  const probe = script('login_probe.js', { __QUARN_LEETCODE_HOST__: JSON.stringify('site.test') })

  beforeEach(() => {
    document.body.innerHTML = ''
  })
  afterEach(() => vi.unstubAllGlobals())

  function banner(): string {
    return (
      document.getElementById('__quarn_probe')?.innerText ?? document.getElementById('__quarn_probe')?.textContent ?? ''
    )
  }

  it('on another host does nothing', () => {
    run(probe, { location: { host: 'other.test' } })
    expect(document.getElementById('__quarn_probe')).toBeNull()
  })

  it('shows a login post by names and lengths, never its values', async () => {
    const realFetch = vi.fn(async () => new Response('{"ok":true,"token":"s3cr3t-answer"}', { status: 200 }))
    vi.stubGlobal('fetch', realFetch)
    run(probe, { location: { host: 'www.site.test' } })
    expect(banner()).toContain('[quarn] login probe active (QUARN_EMBED_NET_DEBUG=1)')

    await window.fetch('/accounts/login/', {
      method: 'post',
      headers: { 'X-CSRFToken': 'csrf-value-123', Accept: 'application/json' },
      body: JSON.stringify({ login: 'ada', password: 'hunter22', remember: true }),
    })
    await vi.waitFor(() => expect(banner()).toContain('<-- HTTP 200'))
    const text = banner()
    expect(text).toContain('[quarn] --> post /accounts/login/')
    expect(text).toContain('json: login, password(len 8), remember')
    expect(text).toContain('hdrs: accept, x-csrftoken(len 14)')
    expect(text).toContain(`length ${'{"ok":true,"token":"s3cr3t-answer"}'.length}`)
    for (const secret of ['hunter22', 'csrf-value-123', 's3cr3t-answer']) expect(text).not.toContain(secret)
    expect(realFetch).toHaveBeenCalledTimes(1)
  })

  it('describes form bodies by field names and leaves other requests alone', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('', { status: 403 })),
    )
    run(probe, { location: { host: 'site.test' } })
    await window.fetch('/graphql', { method: 'POST', body: 'password=x' })
    expect(banner()).not.toContain('/graphql')
    await window.fetch('https://site.test/accounts/login/?next=/', {
      method: 'POST',
      body: 'login=ada&captcha_token=abcdef',
    })
    await vi.waitFor(() => expect(banner()).toContain('<-- HTTP 403'))
    expect(banner()).toContain('urlencoded: login, captcha_token(len 6)')
    expect(banner()).not.toContain('abcdef')
  })
})
