#!/bin/sh
# Inside the test session: a window manager and the mock desktop services,
# then the test program.
set -u
pids=""
start() { "$@" >/dev/null 2>&1 & pids="$pids $!"; }
mock() { gdbus call --session --dest "$1" --object-path "$2" --method org.freedesktop.DBus.Mock.AddMethod "$3" "$4" "$5" "$6" "$7" >/dev/null; }

command -v openbox >/dev/null 2>&1 && start openbox
start "$SORVANE_TEST_PYTHON" -m dbusmock --session --template notification_daemon
start "$SORVANE_TEST_PYTHON" -m dbusmock --session org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop org.freedesktop.portal.Settings
start "$SORVANE_TEST_PYTHON" -m dbusmock --session org.freedesktop.FileManager1 /org/freedesktop/FileManager1 org.freedesktop.FileManager1
for name in org.freedesktop.Notifications org.freedesktop.portal.Desktop org.freedesktop.FileManager1; do
  gdbus wait --session --timeout 20 "$name"
done
mock org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop org.freedesktop.portal.Settings Read ss v \
  'ret = dbus.UInt32(1 if args == ["org.freedesktop.appearance", "color-scheme"] else 0, variant_level=1)'
mock org.freedesktop.FileManager1 /org/freedesktop/FileManager1 org.freedesktop.FileManager1 ShowItems ass '' ''
sleep 0.3

"$@"
rc=$?
# shellcheck disable=SC2086
kill $pids 2>/dev/null
exit $rc
