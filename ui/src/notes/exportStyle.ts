// The style sheet of a note exported as a standalone HTML page: the notes preview's look in light
// and dark, with nothing that needs the app.

export const EXPORT_STYLE = `
:root {
  --ink: #101322; --soft: #5f6577; --paper: #fff; --surface: #fff; --surface-2: #f1f2f6; --line: #e7e9ef;
  --blue: #4a5cf0; --green: #12a150; --orange: #e8930c; --purple: #7c5cf0; --red: #ef4444;
  color-scheme: light dark;
}
@media (prefers-color-scheme: dark) {
  :root {
    --ink: #eef0f6; --soft: #9aa1b2; --paper: #0c0d12; --surface: #14151c; --surface-2: #1a1c24; --line: #262832;
    --blue: #8494ff; --green: #34d399; --orange: #fbbf24; --purple: #a78bfa;
  }
}
* { box-sizing: border-box; }
html { background: var(--paper); }
body {
  margin: 0; padding: 48px 20px; color: var(--ink); background: var(--paper);
  font: 16px/1.75 Inter, system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
}
main { max-width: 820px; margin: 0 auto; }
h1, h2, h3, h4, h5, h6 { font-family: "Space Grotesk", Inter, system-ui, sans-serif; line-height: 1.3; margin: 1.6em 0 0.6em; }
main > h1:first-child { margin-top: 0; }
h2 { padding-bottom: 0.3em; border-bottom: 1px solid var(--line); }
a { color: var(--blue); }
code, pre, kbd { font-family: "JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; }
code { background: var(--surface-2); padding: 0.1em 0.35em; border-radius: 4px; font-size: 0.9em; }
pre { background: var(--surface-2); padding: 14px 16px; border-radius: 8px; overflow-x: auto; line-height: 1.55; }
pre code { background: none; padding: 0; }
.nb-code { margin: 1em 0; }
.nb-code pre { margin: 0; }
blockquote { margin: 1em 0; padding: 0.2em 1em; border-left: 3px solid var(--line); color: var(--soft); }
table { border-collapse: collapse; margin: 1em 0; display: block; overflow-x: auto; }
th, td { border: 1px solid var(--line); padding: 6px 12px; }
tr:nth-child(even) td { background: var(--surface-2); }
img { max-width: 100%; border-radius: 8px; }
svg { max-width: 100%; }
hr { border: 0; border-top: 1px solid var(--line); margin: 2em 0; }
mark, .quarn-mark { background: color-mix(in srgb, var(--orange) 35%, transparent); color: inherit; padding: 0 2px; border-radius: 3px; }
.quarn-callout { margin: 1em 0; padding: 0.6em 1em; border-left: 3px solid var(--blue); border-radius: 6px;
  background: color-mix(in srgb, var(--blue) 7%, transparent); color: var(--ink); }
.quarn-callout-title { font-variant: small-caps; font-weight: 600; color: var(--blue); }
.quarn-callout.cal-note { --callout: var(--blue); }
.quarn-callout.cal-tip { --callout: var(--green); }
.quarn-callout.cal-warning { --callout: var(--orange); }
.quarn-callout.cal-caution { --callout: var(--red); }
.quarn-callout.cal-important { --callout: var(--purple); }
.quarn-callout[class*="cal-"] { border-left-color: var(--callout); background: color-mix(in srgb, var(--callout) 7%, transparent); }
.quarn-callout[class*="cal-"] .quarn-callout-title { color: var(--callout); }
.quarn-highlight { border-radius: 3px; padding: 0 1px; }
.quarn-underline { text-decoration: underline 2px; text-underline-offset: 3px; }
.quarn-note { border-bottom: 2px dotted currentColor; }
.quarn-note-marker { display: inline-flex; align-items: center; justify-content: center; min-width: 1.2em; height: 1.2em;
  margin-left: 2px; border-radius: 999px; font-size: 0.7em; vertical-align: super; color: #fff; background: var(--orange); }
input[type="checkbox"] { margin-right: 0.4em; }
.quarn-export { margin-top: 3em; padding-top: 1em; border-top: 1px solid var(--line); font-size: 12px; color: var(--soft); }
`
