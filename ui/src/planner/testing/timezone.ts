// Imported first by the planner's tests: every date in them is read in a zone with daylight saving
// (New York: clocks go forward on 2026-03-08 and back on 2026-11-01), so day arithmetic that only
// works in UTC fails here.
process.env.TZ = 'America/New_York'

export const TEST_TIME_ZONE = 'America/New_York'
