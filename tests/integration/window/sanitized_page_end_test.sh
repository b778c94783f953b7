#!/bin/bash
# The launcher of an AddressSanitizer + UndefinedBehaviorSanitizer build ends cleanly after its
# page's web process has ended and WebKit has released the window's JavaScript context (which
# WebKit does some idle seconds after the page's last message: JavaScriptCore then destroys its VM
# in the launcher's own process). Each start: the window on a prepared data folder, its
# WebKitWebProcess killed with SIGKILL, the page loaded again (it talks to the backend: its first
# autosave writes the settings back), the context released, then the page's own close button. The
# launcher must end with status 0 and leave no sanitizer report. Leak checks are off: WebKit and
# LeakSanitizer do not mix.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" sanitized_page_end_test.sh LAUNCHER [STARTS]
set -u
launcher=$1
starts=${2:-2}
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

# JavaScriptCore prints its heap's statistics as it destroys a VM (with the option
# JSC_dumpHeapStatisticsAtVMDestruction): the sign that the context was released. The table's
# first line reads "[0] 32, 185 / 502 ...".
vm_destroyed_pattern='^\[0\] [0-9]+, [0-9]+ / [0-9]+ '
report_pattern='runtime error:|ERROR: (Address|Undefined)Sanitizer'

settings_saved() { has_line "$data/settings.json" '"audio"'; }
reloaded() {
  has_line "$data/logs/launcher.log" 'page: the web process crashed; loading the page again'
}
# A VM destroyed after line $mark of the launcher's error output, or the launcher gone.
released_or_ended() {
  tail -n "+$((mark + 1))" "$err" | grep -qE "$vm_destroyed_pattern" || app_ended
}

# start_once N: one start. When a step does not come, $at says which.
start_once() {
  local name=start$1 pid
  data=$work/$name
  err=$work/$name.err
  prepared_data "$data" '{ "version": 1, "setupDone": true, "ui": { "language": "en" } }'
  start_app "$name" env QUORVAN_DATA_DIR="$data" ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1 JSC_dumpHeapStatisticsAtVMDestruction=1 "$launcher"
  at="no window"
  wait_for_window || return
  at="the page saved no settings"
  wait_until 120 settings_saved || return
  at="no web process"
  wait_until 60 has_web_process || return
  pid=$(web_process)
  rm "$data/settings.json"
  kill -KILL "$pid"
  at="the web process $pid did not end"
  wait_until 60 gone "$pid" || return
  at="the page was not loaded again"
  wait_until 120 reloaded || return
  at="the new page saved no settings"
  wait_until 120 settings_saved || return
  # The context may already have been released while the page was gone; this waits for a release
  # once the page that came back has been quiet for a while.
  mark=$(wc -l < "$err")
  at="the window's JavaScript context was not released"
  wait_until 120 released_or_ended || return
  at="the launcher ended before its window was closed"
  app_running || return
  click_close_button
  at="the close button did not end the launcher"
  wait_for_exit 120 || return
  at=""
}

reported=0
for ((i = 1; i <= starts; i++)); do
  start_once "$i"
  stop_app
  if grep -qE "$report_pattern" "$work/start$i.err"; then
    reported=$((reported + 1))
    fail "start $i: a sanitizer report:"
    grep -E -A 40 "$report_pattern" "$work/start$i.err" | head -n 60
  elif [ -n "$at" ] || [ "$app_status" != 0 ]; then
    # Its own lines, without JavaScriptCore's heap table.
    fail "start $i: ${at:-the launcher ended with status $app_status}:" \
      "$(grep -vE '^ |^\[' "$work/start$i.err" | tail -n 20)"
  fi
done
echo "$reported of $starts starts left a sanitizer report"
finish_test "$starts starts through the ends of the page's web process"
