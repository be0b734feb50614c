import { readFileSync } from 'node:fs'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { defineConfig } from 'vitest/config'
import type { Plugin } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { MODEL_DIR, visionBundles } from './src/assessments/vision/modelBundles'
import { pagePreloads, type BuiltChunk } from './src/app/preloadPage'

// Build-time settings come from the native build (config/settings.json, overlaid for test builds).
function loadSettings(): Record<string, unknown> {
  const file = process.env.QUARN_SETTINGS_FILE
  if (!file) return JSON.parse(readFileSync(new URL('../config/settings.json', import.meta.url), 'utf8'))
  return JSON.parse(readFileSync(file, 'utf8'))
}

// Test builds only: a playlist with video ids, so the player protocol runs end to end. The demo build
// (cmake -DQUARN_DEMO=ON, which sets demoCourse in the settings) carries the sample course of demo/course/
// instead; the release carries neither.
const fileOf = (path: string) => fileURLToPath(new URL(path, import.meta.url))
const playlistAliases: Record<string, string> =
  process.env.QUARN_AUTOMATION === '1'
    ? { '@/content/playlists/dbms': fileOf('../e2e/fixtures/playlists/dbms.js') }
    : loadSettings().demoCourse === true
      ? { '@/content/playlists/dbms': fileOf('../demo/course/dbms.js') }
      : {}

// The webcam proctoring's WebAssembly runtime (with and without SIMD) is served from the app's own
// assets under /mediapipe/wasm/, copied from the pinned @mediapipe/tasks-vision package, and its face
// and hand landmarkers under /mediapipe/models/, assembled from the pinned face-mesh and hands packages.
const VISION_RUNTIME = [
  'vision_wasm_internal.js',
  'vision_wasm_internal.wasm',
  'vision_wasm_nosimd_internal.js',
  'vision_wasm_nosimd_internal.wasm',
]

function visionRuntime(): Plugin {
  const from = (name: string) => new URL(`./node_modules/@mediapipe/tasks-vision/wasm/${name}`, import.meta.url)
  return {
    name: 'quarn-vision-runtime',
    apply: 'build',
    generateBundle() {
      for (const name of VISION_RUNTIME) {
        this.emitFile({ type: 'asset', fileName: `mediapipe/wasm/${name}`, source: readFileSync(from(name)) })
      }
      const fromPackages = (path: string) => readFileSync(new URL(`./node_modules/${path}`, import.meta.url))
      for (const [name, bundle] of visionBundles(fromPackages)) {
        this.emitFile({ type: 'asset', fileName: `${MODEL_DIR}/${name}`, source: bundle })
      }
    },
  }
}

// The document preloads the login page's chunk and its shared chunks (src/app/preloadPage.ts).
function preloadLoginPage(): Plugin {
  return {
    name: 'quarn-preload-login-page',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        if (!bundle) return []
        return pagePreloads(bundle as Record<string, BuiltChunk>, '/src/account/LoginPage.tsx').map((file) => ({
          tag: 'link',
          attrs: { rel: 'modulepreload', crossorigin: true, href: '/' + file },
          injectTo: 'head',
        }))
      },
    },
  }
}

// Under Vitest, an import of icons from the icon package names each icon's own module. In Node the
// package's entry is one bundle of every icon (over a megabyte), which a test file would otherwise load
// whole, in every worker; the build's tree-shaking leaves the entry as it is.
function iconModules(): Plugin {
  const entry = fileOf('./node_modules/lucide-react/dist/esm/lucide-react.mjs')
  const where = new Map<string, { file: string; name: string }>()
  for (const [, names, from] of readFileSync(entry, 'utf8').matchAll(/^export \{([^}]*)\} from '([^']+)'/gm)) {
    const file = fileURLToPath(new URL(from, pathToFileURL(entry)))
    for (const spec of names.split(',')) {
      const [name, as = name] = spec.trim().split(/\s+as\s+/)
      where.set(as, { file, name })
    }
  }
  const imports = /import\s*\{([^}]*)\}\s*from\s*(['"])lucide-react\2;?/g
  return {
    name: 'quarn-icon-modules',
    enforce: 'post',
    transform(code, id) {
      if (id.includes('/node_modules/') || !code.includes('lucide-react')) return null
      let changed = false
      const out = code.replace(imports, (whole: string, names: string) => {
        const lines: string[] = []
        for (const spec of names.split(',').map((s) => s.trim())) {
          if (!spec) continue
          const [name, local = name] = spec.split(/\s+as\s+/)
          const at = where.get(name)
          if (!at) return whole
          lines.push(`import { ${at.name} as ${local} } from ${JSON.stringify(at.file)};`)
        }
        changed = true
        return lines.join('')
      })
      return changed ? { code: out, map: null } : null
    },
  }
}

export default defineConfig({
  plugins: [
    react(),
    tailwindcss(),
    visionRuntime(),
    preloadLoginPage(),
    ...(process.env.VITEST ? [iconModules()] : []),
  ],
  // "@/x" is ui/src/x, for the build and for Vitest, which reads this file too: imports across the
  // pages' folders name the folder they reach into.
  resolve: { alias: { ...playlistAliases, '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  base: '/',
  define: {
    __QUARN_SETTINGS__: JSON.stringify(loadSettings()),
    __QUARN_AUTOMATION__: JSON.stringify(process.env.QUARN_AUTOMATION === '1'),
    __QUARN_BUILD_TIME__: JSON.stringify(new Date().toISOString()),
  },
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 4096 },
  test: {
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    // The first test to open a lazy page transforms its whole chunk (the dashboard's charts, the
    // editor); on a busy two-core machine that alone can take several seconds.
    testTimeout: 30_000,
    // The type-level checks (*.test-d.ts) are the type checker's alone: the build's `tsc -b`, which
    // scripts/test runs in both its tiers, compiles them with the rest of src/. Vitest does not run the
    // checker over the whole program a second time.
    // Components are tested in a DOM; pure modules without one, which they start much faster. A module
    // test that needs the DOM says so in its first lines: // @vitest-environment jsdom
    // Every file runs in a worker thread of its own, which starts faster than a process of its own.
    // Files do not share a worker: in one worker thread that runs file after file (each in a fresh VM
    // context, the 'vmThreads' pool) page tests fail that pass alone, so that pool is not used.
    pool: 'threads',
    projects: [
      { extends: true, test: { name: 'components', environment: 'jsdom', include: ['src/**/*.test.tsx'] } },
      {
        extends: true,
        test: { name: 'modules', environment: 'node', include: ['src/**/*.test.ts'] },
      },
    ],
  },
})
