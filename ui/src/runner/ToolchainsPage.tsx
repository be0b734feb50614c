// Which compilers and interpreters the local runner found, and how to install each missing one.

import { useEffect, useRef, useState } from 'react'
import { Check, CheckCircle2, Copy, Loader2, RefreshCw, XCircle } from 'lucide-react'
import BackLink from '@/core/components/BackLink'
import { useFrameParts } from '@/core/frameParts'
import { invoke } from '@/core/ipc'
import { cardClass, cardStyle, secondaryButtonClass, secondaryButtonStyle } from '@/core/theme'
import type { ToolchainLanguage, ToolchainStatus } from './commands'

export const TOOLCHAIN_LABELS: Record<ToolchainLanguage, string> = {
  c: 'C',
  cpp: 'C++ (17/20/23)',
  python: 'Python',
  javascript: 'JavaScript (Node)',
  typescript: 'TypeScript',
  java: 'Java (JDK)',
  pypy3: 'PyPy3',
  go: 'Go',
  rust: 'Rust',
  kotlin: 'Kotlin',
}

export type OsKey = 'macos' | 'windows' | 'ubuntu'
const OS_ORDER: OsKey[] = ['macos', 'windows', 'ubuntu']
export const OS_HEADINGS: Record<OsKey, string> = { macos: 'macOS', windows: 'Windows', ubuntu: 'Ubuntu / Debian' }

export function userOs(userAgent: string): OsKey {
  if (/mac/i.test(userAgent)) return 'macos'
  if (/win/i.test(userAgent)) return 'windows'
  return 'ubuntu'
}

// the installer-script and project-site addresses are build settings, so a mirror can replace them
const help = ((__QUARN_SETTINGS__.toolchainHelp ?? {}) as Record<string, unknown>) || {}
const site = (key: string) => (typeof help[key] === 'string' ? (help[key] as string) : '')

interface Hint {
  macos: string
  windows: string
  ubuntu: string
  note: string
}

const GCC_WIN = 'winget install -e --id MSYS2.MSYS2   # then: pacman -S mingw-w64-ucrt-x86_64-gcc'
const rustup = `curl --proto '=https' --tlsv1.2 -sSf ${site('rustInstallScript')} | sh`

export const INSTALL_HINTS: Record<ToolchainLanguage, Hint> = {
  c: {
    macos: 'xcode-select --install',
    windows: GCC_WIN,
    ubuntu: 'sudo apt update && sudo apt install build-essential',
    note: 'Provides gcc. On Windows, add the MSYS2 ucrt64\\bin folder to PATH after installing.',
  },
  cpp: {
    macos: 'xcode-select --install',
    windows: GCC_WIN,
    ubuntu: 'sudo apt update && sudo apt install build-essential',
    note: 'Provides g++ (covers C++17/20/23). On Windows, add the MSYS2 ucrt64\\bin folder to PATH.',
  },
  python: {
    macos: 'brew install python',
    windows: 'winget install -e --id Python.Python.3.12',
    ubuntu: 'sudo apt update && sudo apt install python3',
    note: `On macOS or Windows without Homebrew or winget, use the installer from ${site('pythonSite')}.`,
  },
  javascript: {
    macos: 'brew install node',
    windows: 'winget install -e --id OpenJS.NodeJS.LTS',
    ubuntu: 'sudo apt update && sudo apt install nodejs npm',
    note: `Any recent LTS release works. Alternatively, download it from ${site('nodeSite')}.`,
  },
  typescript: {
    macos: 'brew install deno',
    windows: 'winget install -e --id DenoLand.Deno',
    ubuntu: `curl -fsSL ${site('denoInstallScript')} | sh`,
    note: 'TypeScript runs directly — no tsc setup. Node.js 22.6+ also works (no separate install if you already have Node).',
  },
  java: {
    macos: 'brew install temurin',
    windows: 'winget install -e --id EclipseAdoptium.Temurin.21.JDK',
    ubuntu: 'sudo apt update && sudo apt install default-jdk',
    note: `Install a JDK, not a JRE — compiling needs javac. The Temurin build from ${site('adoptiumSite')} is recommended.`,
  },
  pypy3: {
    macos: 'brew install pypy3',
    windows: 'choco install pypy3',
    ubuntu: 'sudo apt update && sudo apt install pypy3',
    note: `Without Chocolatey on Windows, download PyPy from ${site('pypySite')} and add pypy3 to PATH.`,
  },
  go: {
    macos: 'brew install go',
    windows: 'winget install -e --id GoLang.Go',
    ubuntu: 'sudo apt update && sudo apt install golang-go',
    note: `For the very latest version, download Go from ${site('goSite')} instead.`,
  },
  rust: {
    macos: rustup,
    windows: 'winget install -e --id Rustlang.Rustup',
    ubuntu: rustup,
    note: 'The installer sets up rustc and cargo and adds them to PATH. Restart your terminal afterwards.',
  },
  kotlin: {
    macos: 'brew install kotlin',
    windows: 'choco install kotlinc',
    ubuntu: 'sudo snap install kotlin --classic',
    note: 'A JDK must also be installed to run the compiled jar, see the Java row above.',
  },
}

export const COPIED_MARK_MS = 1500

function CopyCommand({ command }: { command: string }) {
  const [copied, setCopied] = useState(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), [])
  const copy = () => {
    void navigator.clipboard?.writeText(command).catch(() => undefined)
    setCopied(true)
    if (timer.current) clearTimeout(timer.current)
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS)
  }
  return (
    <button
      type="button"
      title="Click to copy"
      onClick={copy}
      className="flex w-full items-center gap-2 rounded-md border border-[var(--line)] bg-[var(--surface-2,var(--surface))] px-2 py-1 text-left font-mono text-xs"
    >
      <span className="min-w-0 flex-1 break-all">{command}</span>
      {copied ? (
        <Check size={13} className="shrink-0 text-[#16a34a]" data-testid="copied" />
      ) : (
        <Copy size={13} className="shrink-0 opacity-60" />
      )}
    </button>
  )
}

function InstallHints({ toolchain, os }: { toolchain: ToolchainLanguage; os: OsKey }) {
  const hint = INSTALL_HINTS[toolchain]
  const order = [os, ...OS_ORDER.filter((o) => o !== os)]
  return (
    <div className="mt-2 flex flex-col gap-1.5" data-testid={`hints-${toolchain}`}>
      {order.map((o) => (
        <div
          key={o}
          data-os={o}
          className="flex flex-col gap-1 rounded-lg p-2"
          style={
            o === os
              ? { background: 'rgba(59,130,246,0.08)', border: '1px solid var(--blue)' }
              : { border: '1px solid transparent' }
          }
        >
          <div className="flex items-center gap-2 text-xs font-semibold">
            {OS_HEADINGS[o]}
            {o === os && (
              <span className="rounded bg-[var(--blue-fill)] px-1.5 py-0.5 text-[10px] text-white">Your OS</span>
            )}
          </div>
          <CopyCommand command={hint[o]} />
        </div>
      ))}
      <p className="text-xs text-[var(--text-soft)]">{hint.note}</p>
    </div>
  )
}

export default function ToolchainsPage() {
  const { PageShell } = useFrameParts()
  const [status, setStatus] = useState<ToolchainStatus | null>(null)
  const [busy, setBusy] = useState(true)
  const os = userOs(navigator.userAgent)

  const [round, setRound] = useState(0)
  useEffect(() => {
    let live = true
    invoke('detect_toolchains', {})
      .then(
        (answer) => live && setStatus(answer),
        (error: unknown) => console.error('[Toolchains] detection failed:', error),
      )
      .finally(() => live && setBusy(false))
    return () => {
      live = false
    }
  }, [round])
  const check = () => {
    if (busy) return
    setBusy(true)
    setRound((n) => n + 1)
  }

  return (
    <PageShell title="Toolchains">
      <div data-testid="toolchains-page">
        <BackLink to="/">Home</BackLink>
        <div className="mt-3 flex flex-wrap items-start justify-between gap-4">
          <div className="max-w-3xl">
            <p className="mt-2 text-sm text-[var(--text-soft)]">
              The local runner uses the compilers and interpreters already installed on your machine. Nothing is
              bundled. Quarn runs your code using your own toolchain, just like any modern code editor. If a dependency
              is missing, copy the installation command for your operating system, run it, and then click{' '}
              <strong>Re-check</strong>.
            </p>
          </div>
          <button
            type="button"
            className={`${secondaryButtonClass} flex items-center gap-2`}
            style={secondaryButtonStyle}
            disabled={busy}
            onClick={check}
          >
            {busy ? <Loader2 size={14} className="animate-spin" /> : <RefreshCw size={14} />}
            {busy ? 'Checking...' : 'Re-check'}
          </button>
        </div>
        {status && (
          <ul className="mt-6 flex flex-col gap-3" data-testid="toolchain-rows">
            {(Object.keys(status) as ToolchainLanguage[]).map((key) => {
              const t = status[key]
              return (
                <li key={key} className={cardClass} style={cardStyle} data-toolchain={key} data-available={t.available}>
                  <div className="flex items-center gap-2">
                    {t.available ? (
                      <CheckCircle2 size={18} className="text-[#16a34a]" />
                    ) : (
                      <XCircle size={18} className="text-[var(--red)]" />
                    )}
                    <span className="font-semibold text-[var(--ink)]">{TOOLCHAIN_LABELS[key] ?? key}</span>
                    {t.available && (
                      <span className="font-mono text-xs text-[var(--text-soft)]">
                        {t.command} — {t.version}
                      </span>
                    )}
                  </div>
                  {!t.available && (
                    <>
                      <p className="mt-1 text-sm text-[var(--text-soft)]">
                        Not detected, please install it with one of the commands below, then Re-check.
                      </p>
                      {INSTALL_HINTS[key] && <InstallHints toolchain={key} os={os} />}
                    </>
                  )}
                </li>
              )
            })}
          </ul>
        )}
      </div>
    </PageShell>
  )
}
