// What other features may use of the assessments.

export { pulseClock, subscribeClock } from './oaClock'
export * from './oaEngine'
export * from './oa'
export * from './policies'
export * from './riskEngine'
