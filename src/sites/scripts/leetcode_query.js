// Runs in the signed-in LeetCode page: asks its GraphQL endpoint with the page's own cookies and
// hands the answer text back to the core under the request id.
;(function () {
  var REQUEST_ID = __QUARN_REQUEST_ID__
  var QUERY = __QUARN_QUERY__
  var USERNAME = __QUARN_USERNAME__
  var LIMIT = __QUARN_LIMIT__
  function report(payload) {
    try {
      fetch('ipc://localhost/leetcode_ac_callback', {
        method: 'POST',
        body: JSON.stringify({ requestId: REQUEST_ID, payload: payload }),
      })
        .then(function (res) {
          if (!res.ok)
            return res.text().then(function (t) {
              console.error('[quarn] leetcode_ac_callback rejected:', t)
            })
        })
        .catch(function (err) {
          console.error('[quarn] leetcode_ac_callback rejected:', err)
        })
    } catch (err) {
      console.error('[quarn] leetcode_ac_callback threw:', err)
    }
  }
  function reportError(err) {
    report(JSON.stringify({ errors: [{ message: String((err && err.message) || err) }] }))
  }
  try {
    fetch('/graphql', {
      method: 'POST',
      credentials: 'include',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ query: QUERY, variables: { username: USERNAME, limit: LIMIT } }),
    })
      .then(function (res) {
        return res.text()
      })
      .then(report, reportError)
  } catch (err) {
    reportError(err)
  }
})()
