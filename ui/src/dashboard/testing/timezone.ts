// Imported first by the dashboard's tests: days are read in a zone with daylight saving, so week
// and streak arithmetic that only works in UTC fails here.
process.env.TZ = 'America/New_York'
