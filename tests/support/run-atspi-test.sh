#!/bin/sh
# Runs an accessibility test on an X server of its own (xvfb-run picks a free
# display) and a private D-Bus session, on which the AT-SPI bus and registry
# start when the first program asks for them. Then as run-test.sh.
set -e
here=$(cd "$(dirname "$0")" && pwd)
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing (scripts/install-deps)" >&2; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "at-spi2-core is missing (scripts/install-deps)" >&2; exit 1; }
# Never the desktop's own accessibility bus, when the tests run in a session.
unset AT_SPI_BUS_ADDRESS
# Debian's Python, which has python3-pyatspi, whatever python3 comes first in PATH.
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh "$here/run-test.sh" /usr/bin/python3 "$@"
