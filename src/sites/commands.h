// Outside sites: rows of the command table.
//
//   embed_webview          task      (label, url, x, y, width, height, dark?, forceNavigate?, visible?)
//                                    -> {adopted, alreadyLoaded}; events "cf-panel-loaded" {label, url}
//   update_webview_bounds  task      (label, x, y, width, height)  -> null
//   set_webview_visible    task      (label, visible)              -> null
//   set_webview_theme      task      (label, dark)                 -> null
//   navigate_webview       task      (label, url)                  -> null
//   reset_embed_site_data  task      (label)                       -> null
//   close_webview          deferred  (label)                       -> null
//   open_external_window   task      (label, url, title)           -> null
//   leetcode_login_status  task      (label?)                      -> {signedIn, cookies}
//   leetcode_recent_ac     deferred  (username, limit, label?)     -> the GraphQL answer
//   leetcode_ac_callback   sync      (requestId, payload)          -> null
//   cf_profile             task      (handle)                      -> {status, info, ratings} | {status, comment}
//   cf_status              task      (handle)                      -> the judge's answer
//
// The rows need the PanelLoads and LeetCodePending state objects in the registry.
#pragma once

#include <vector>

#include "core/ipc/command.h"
#include "sites/leetcode.h"
#include "sites/panels.h"

namespace quarn::sites {

std::vector<Command> commands();

}  // namespace quarn::sites
