// The local site's assistant and graders answer in the shapes the pages accept (a page shows "unexpected
// response shape" for anything else), and the word-matching graders tell a full answer from an unrelated one.
'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { sampleAnswer } = require('../sample_answers')

const NOTES = {
  'dbms/1.md': Buffer.from('# Asking with SELECT\n\n## The shape of a query\n\ntext\n\n## Filtering rows\n'),
}

test('every endpoint answers with the fields its page requires', () => {
  const cases = [
    [
      '/ai-code-review',
      { mode: 'chat', title: 'Sum', hints: 'Add them', messages: [{ role: 'user', text: 'hi' }] },
      (a) => typeof a.reply === 'string' && a.reply.includes('Add them'),
    ],
    [
      '/ai-code-review',
      { mode: 'ask', subject: 'DBMS', topic: 'Sample 2 · Asking with SELECT', messages: [] },
      (a) => typeof a.reply === 'string' && a.reply.includes('Filtering rows'),
    ],
    [
      '/grade-concept',
      { expected: 'A primary key names one row', answer: 'no idea' },
      (a) => typeof a.is_correct === 'boolean' && Number.isFinite(a.score),
    ],
    ['/grade-concept', { expected: '', answer: 'anything' }, (a) => a.is_correct === false],
    [
      '/evaluate-aptitude',
      { isCorrect: false, options: ['2', '9'], correctIndex: 1, chosenIndex: 0 },
      (a) => a.is_correct === false && a.explanation.includes('option B (9)'),
    ],
    [
      '/evaluate-aptitude',
      { isCorrect: true, correctValue: 40, unit: 'km/h', userAnswer: '40' },
      (a) => a.is_correct === true && a.score === 100,
    ],
    [
      '/grade-sql-practice',
      {
        referenceQuery: 'SELECT name FROM people WHERE age >= 18;',
        answer: 'select name\nfrom people where age >= 18',
      },
      (a) => a.verdict === 'correct' && a.score === 100,
    ],
    [
      '/grade-sql-practice',
      { referenceQuery: 'SELECT name FROM people WHERE age >= 18', answer: 'SELECT name FROM people' },
      (a) => ['partially_correct', 'incorrect'].includes(a.verdict) && a.missed_criteria.includes('no WHERE'),
    ],
  ]
  for (const [path, body, holds] of cases) {
    const answer = sampleAnswer(path, body, NOTES)
    assert.ok(holds(answer), `${path} ${JSON.stringify(body)} answered ${JSON.stringify(answer)}`)
    assert.match(answer.provider, /^echo/, 'the pages show it as the offline stand-in')
  }
})

test('the concept grader finds the model answer correct and an unrelated answer incorrect', () => {
  const expected = 'A foreign key holds values that must appear as the primary key of another table.'
  const cases = [
    [expected, 'correct', true],
    ['Tables hold foreign values from another table.', 'partially_correct', false],
    ['Sorting is done with quicksort.', 'incorrect', false],
  ]
  for (const [answer, verdict, correct] of cases) {
    const got = sampleAnswer('/grade-concept', { expected, answer }, {})
    assert.equal(got.verdict, verdict, answer)
    assert.equal(got.is_correct, correct, answer)
  }
})
