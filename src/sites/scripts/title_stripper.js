// Outside pages keep no title attributes, so nothing of theirs shows a hover tooltip over the app.
;(function () {
  function strip(node) {
    try {
      if (!node || node.nodeType !== 1) return
      if (node.hasAttribute('title')) node.removeAttribute('title')
      var all = node.querySelectorAll('[title]')
      for (var i = 0; i < all.length; i++) all[i].removeAttribute('title')
    } catch (e) {}
  }
  function start() {
    try {
      strip(document.documentElement)
      if (typeof MutationObserver === 'undefined') return
      new MutationObserver(function (records) {
        for (var i = 0; i < records.length; i++) {
          var r = records[i]
          if (r.type === 'attributes') strip(r.target)
          else for (var j = 0; j < r.addedNodes.length; j++) strip(r.addedNodes[j])
        }
      }).observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] })
    } catch (e) {}
  }
  try {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start)
    else start()
  } catch (e) {}
})()
