// Imported first by tests whose dates are read on the local clock (the planner's days, the
// dashboard's weeks and streaks): they run in a zone with daylight saving, New York, whose clocks go
// forward on 2026-03-08 and back on 2026-11-01, so day arithmetic that only works in UTC fails here.
// It has to come before anything that reads the clock while it loads.

export const TEST_TIME_ZONE = 'America/New_York'

process.env.TZ = TEST_TIME_ZONE
