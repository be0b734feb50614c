// Set-up of every test file. The DOM's matchers and Testing Library's settings load only where the file
// runs in a DOM: the pure modules' tests start without them.
if (typeof document !== 'undefined') await import('./domSetup')

export {}
