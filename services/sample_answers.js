// The answers of the local maker site's assistant and graders when it runs for the app rather than for
// a test (start.js --sample): plain, deterministic rules worded as what they are — no language model
// runs here. Their provider names begin with "echo", which the pages show as the offline stand-in.
//
//   assistant  "/ai-code-review"      chat: the problem's own hints; ask: an outline of the lecture's note
//   concept    "/grade-concept"       the share of the model answer's key words found in the answer
//   aptitude   "/evaluate-aptitude"   the local grade restated with the answer key and the solution
//   SQL        "/grade-sql-practice"  the clauses of the reference query found in the answer
'use strict'

const PROVIDER = 'echo (Quarn local service)'
const STOP_WORDS = new Set(
  (
    'about above after again also because been before being between both cannot could does doing down each ' +
    'every from further have having here into itself just more most much must only other over same should ' +
    'since some such than that their them then there these they this those through under until very what ' +
    'when where which while will with within without would your'
  ).split(' '),
)

const text = (v) => (typeof v === 'string' ? v : '')
const lastMessage = (body) => {
  const messages = Array.isArray(body.messages) ? body.messages : []
  return messages.length ? text(messages[messages.length - 1].text).trim() : ''
}

/** Lower-cased words of four letters or more, each once, in order of first appearance. */
function keyWords(value) {
  const seen = new Set()
  for (const word of text(value)
    .toLowerCase()
    .match(/[a-z][a-z0-9-]{3,}/g) || []) {
    if (!STOP_WORDS.has(word)) seen.add(word)
  }
  return [...seen]
}

function chat(body) {
  const hints = text(body.hints)
    .split('\n')
    .map((h) => h.trim())
    .filter(Boolean)
  const asked = lastMessage(body)
  const lines = [
    'This is the local assistant of this installation. No language model runs here, so it cannot read your code or reason about it.',
    '',
  ]
  if (hints.length)
    lines.push(`The hints of **${text(body.title) || 'this problem'}**:`, '', ...hints.map((h) => `- ${h}`))
  else lines.push(`**${text(body.title) || 'This problem'}** has no hints; its Solution tab has the worked answer.`)
  if (asked) lines.push('', `You asked: “${asked}”.`)
  return lines.join('\n')
}

function ask(body, notes) {
  const topic = text(body.topic).trim()
  const subject = text(body.subject).trim() || 'this subject'
  const note = findNote(notes, topic)
  const lines = [
    'This is the local assistant of this installation. No language model runs here, so it answers from the lecture notes alone.',
    '',
  ]
  if (note) {
    lines.push(`The note **${note.title}** covers:`, '', ...note.sections.map((s) => `- ${s}`))
  } else {
    lines.push(`No note of ${subject} matches “${topic || 'this lecture'}”.`)
  }
  const asked = lastMessage(body)
  if (asked) lines.push('', `You asked: “${asked}”. The Notes tab beside this chat has the full text.`)
  return lines.join('\n')
}

/** The note whose first heading the lecture title names (or the other way round), with its sections. */
function findNote(notes, topic) {
  const wanted = topic.toLowerCase()
  if (!wanted) return null
  for (const [path, bytes] of Object.entries(notes)) {
    if (!path.endsWith('.md')) continue
    const body = bytes.toString('utf8')
    const title = (/^#\s+(.+)$/m.exec(body) || [])[1]
    if (!title) continue
    const t = title.trim().toLowerCase()
    if (!wanted.includes(t) && !t.includes(wanted)) continue
    const sections = [...body.matchAll(/^##\s+(.+)$/gm)].map((m) => m[1].trim())
    return { title: title.trim(), sections: sections.length ? sections : ['its introduction'] }
  }
  return null
}

function gradeConcept(body) {
  const model = keyWords(body.expected).slice(0, 12)
  if (model.length === 0) {
    return {
      is_correct: false,
      verdict: 'incorrect',
      score: 0,
      feedback: 'This question has no model answer to compare with; compare your answer with the Solution tab.',
      matched_criteria: [],
      missed_criteria: [],
      provider: PROVIDER,
    }
  }
  const answer = new Set(keyWords(body.answer))
  const found = model.filter((w) => answer.has(w))
  const missed = model.filter((w) => !answer.has(w))
  const score = Math.round((100 * found.length) / model.length)
  const verdict = score >= 70 ? 'correct' : score >= 35 ? 'partially_correct' : 'incorrect'
  return {
    is_correct: verdict === 'correct',
    verdict,
    score,
    feedback: `The local grader compares the words of your answer with the model answer: ${found.length} of its ${model.length} key words appear in yours. It cannot judge meaning, so read the model answer too.`,
    matched_criteria: found.map((w) => `mentions “${w}”`),
    missed_criteria: missed.map((w) => `does not mention “${w}”`),
    provider: PROVIDER,
  }
}

function coachAptitude(body) {
  const right = body.isCorrect === true
  const options = Array.isArray(body.options) ? body.options : null
  const key = options
    ? Number.isInteger(body.correctIndex) && body.correctIndex >= 0 && body.correctIndex < options.length
      ? `option ${String.fromCharCode(65 + body.correctIndex)} (${text(String(options[body.correctIndex]))})`
      : null
    : typeof body.correctValue === 'number'
      ? `${body.correctValue}${text(body.unit) ? ' ' + text(body.unit) : ''}`
      : null
  const record = {
    is_correct: right,
    score: right ? 100 : 0,
    explanation: right
      ? 'Your answer matches the answer key.'
      : key
        ? `The answer key gives ${key}.`
        : 'Your answer does not match the answer key.',
    tips: ['Open the Solution tab for the worked explanation.'],
    provider: PROVIDER,
  }
  if (text(body.solution).trim()) record.why_correct = text(body.solution).trim()
  if (text(body.reasoning).trim())
    record.reasoning_feedback = 'The local coach does not read your working; set it beside the worked solution.'
  return record
}

const CLAUSES = [
  ['select', /\bselect\b/],
  ['from', /\bfrom\b/],
  ['join', /\bjoin\b/],
  ['where', /\bwhere\b/],
  ['group by', /\bgroup\s+by\b/],
  ['having', /\bhaving\b/],
  ['order by', /\border\s+by\b/],
  ['limit', /\blimit\b/],
]
const squeeze = (sql) =>
  text(sql)
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .replace(/[\s;]+$/, '')
    .trim()

function gradeSql(body) {
  const reference = squeeze(body.referenceQuery)
  const answer = squeeze(body.answer)
  const base = { provider: PROVIDER }
  if (!reference)
    return {
      ...base,
      verdict: 'incorrect',
      score: 0,
      feedback: 'This question has no reference query to compare with.',
    }
  if (answer === reference)
    return {
      ...base,
      verdict: 'correct',
      score: 100,
      feedback: 'Your query is the reference query.',
      matched_criteria: [],
      missed_criteria: [],
    }
  const wanted = CLAUSES.filter(([, re]) => re.test(reference))
  const matched = wanted.filter(([, re]) => re.test(answer)).map(([name]) => `uses ${name.toUpperCase()}`)
  const missed = wanted.filter(([, re]) => !re.test(answer)).map(([name]) => `no ${name.toUpperCase()}`)
  const score = wanted.length ? Math.round((100 * matched.length) / wanted.length) : 0
  return {
    ...base,
    verdict: score >= 50 ? 'partially_correct' : 'incorrect',
    score,
    feedback:
      'The local grader compares the clauses of your query with the reference query; it does not run it. Run checks the result itself.',
    matched_criteria: matched,
    missed_criteria: missed,
  }
}

/** The answer of `path` to a request `body`; `notes` are the site's lecture notes (path → bytes). */
function sampleAnswer(path, body, notes) {
  if (path === '/ai-code-review')
    return { reply: body.mode === 'ask' ? ask(body, notes) : chat(body), provider: PROVIDER }
  if (path === '/grade-concept') return gradeConcept(body)
  if (path === '/evaluate-aptitude') return coachAptitude(body)
  return gradeSql(body)
}

module.exports = { sampleAnswer, keyWords }
