import '@testing-library/jest-dom/vitest'
import { configure } from '@testing-library/react'

// Lazy page chunks load through dynamic imports; under a loaded machine the first import of a chunk
// can take longer than the default second.
configure({ asyncUtilTimeout: 15_000 })
