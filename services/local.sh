#!/usr/bin/env bash
# Runs a command with the local services up, and stops them when the command ends.
#
#   services/local.sh [--settings <file>] [--state <dir>] [--sample <folder>] [--log <file>] -- <command> [<arg>...]
#
# The options before "--" go to services/start.js (see its head); the services' output goes to the
# log file (a temporary one, removed at the end, when none is given). Answers the command's exit
# status. scripts/run starts the app this way, and so does the end-to-end test of the local services.
# The services also end by themselves should this script be killed outright.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

options=()
settings=""
log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --settings) settings="$2"; options+=("$1" "$2"); shift 2 ;;
    --state | --sample) options+=("$1" "$2"); shift 2 ;;
    --log) log="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "services/local.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: services/local.sh [--settings <file>] [--state <dir>] [--sample <folder>] [--log <file>] -- <command>..." >&2
  exit 2
fi

own_log=""
if [ -z "$log" ]; then
  log="$(mktemp "${TMPDIR:-/tmp}/quarn-services-XXXXXX.log")"
  own_log="$log"
fi

services=""
stop() {
  set +e
  if [ -n "$services" ]; then
    kill "$services" 2>/dev/null
    wait "$services" 2>/dev/null
    services=""
  fi
  [ -n "$own_log" ] && rm -f "$own_log"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

node "$here/start.js" "${options[@]}" --parent $$ >"$log" 2>&1 &
services=$!
for _ in $(seq 1 150); do
  grep -qx ready "$log" && break
  if ! kill -0 "$services" 2>/dev/null; then
    cat "$log" >&2
    echo "[services] the local services did not start; are other services using the ports of ${settings:-config/settings.test.json}?" >&2
    exit 1
  fi
  sleep 0.2
done
if ! grep -qx ready "$log"; then
  cat "$log" >&2
  echo "[services] the local services did not answer in 30 s" >&2
  exit 1
fi
echo "[services] ready" >&2

set +e
"$@"
status=$?
set -e
exit "$status"
