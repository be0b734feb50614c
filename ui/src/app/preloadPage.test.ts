import { describe, expect, it } from 'vitest'
import { pagePreloads, type BuiltChunk } from './preloadPage'

const bundle: Record<string, BuiltChunk> = {
  'assets/index-E.js': {
    type: 'chunk',
    fileName: 'assets/index-E.js',
    facadeModuleId: '/ui/src/main.tsx',
    isEntry: true,
  },
  'assets/LoginPage-L.js': {
    type: 'chunk',
    fileName: 'assets/LoginPage-L.js',
    facadeModuleId: '/ui/src/account/LoginPage.tsx',
    imports: ['assets/index-E.js', 'assets/lock-K.js', 'assets/logo-G.js'],
  },
  'assets/SettingsPage-S.js': {
    type: 'chunk',
    fileName: 'assets/SettingsPage-S.js',
    facadeModuleId: '/ui/src/account/settingsPage/SettingsPage.tsx',
    imports: ['assets/lock-K.js'],
  },
  'assets/index-C.css': { type: 'asset', fileName: 'assets/index-C.css' },
}

describe('pagePreloads', () => {
  it.each([
    [
      'the page, then its shared chunks without the entry',
      '/src/account/LoginPage.tsx',
      ['assets/LoginPage-L.js', 'assets/lock-K.js', 'assets/logo-G.js'],
    ],
    ['nothing for a module that is no chunk of its own', '/src/account/Missing.tsx', []],
  ])('%s', (_case, module, files) => {
    expect(pagePreloads(bundle, module)).toEqual(files)
  })
})
