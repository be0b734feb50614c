// Forgets what the outside site stored in this view: its cookies (for every domain they may have
// been set on), its storage and databases; then reloads the page without query and fragment.
;(function () {
  try {
    var host = location.hostname
    var domains = [host, '.' + host]
    var labels = host.split('.')
    if (labels.length > 2) {
      var parent = labels.slice(-2).join('.')
      domains.push(parent, '.' + parent)
    }
    var names = document.cookie.split(';').map(function (c) {
      return c.split('=')[0].trim()
    })
    names.forEach(function (name) {
      if (!name) return
      var gone = name + '=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/'
      document.cookie = gone
      domains.forEach(function (d) {
        document.cookie = gone + '; domain=' + d
      })
    })
  } catch (e) {}
  try {
    localStorage.clear()
    sessionStorage.clear()
  } catch (e) {}
  try {
    if (window.indexedDB && indexedDB.databases) {
      indexedDB
        .databases()
        .then(function (list) {
          list.forEach(function (db) {
            try {
              if (db.name) indexedDB.deleteDatabase(db.name)
            } catch (e) {}
          })
        })
        .catch(function () {})
    }
  } catch (e) {}
  try {
    setTimeout(function () {
      location.replace(location.origin + location.pathname)
    }, 250)
  } catch (e) {}
})()
