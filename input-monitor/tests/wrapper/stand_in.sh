#!/bin/sh
# Stands in for QuorvelInputMonitor where the real program cannot end as a test needs: the mode
# it is started with ($2) names what it does.
case $1 in
  --check) echo maybe; exit 0 ;;
esac
case $2 in
  refused)
    echo "a library's note" >&2
    echo "QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)" >&2
    exit 1 ;;
  words) printf 'true\nleftclick\nscroll\nrightclick\n'; exec sleep infinity ;;
  killed) kill -KILL $$ ;;
  exits) exit 3 ;;
esac
exit 9
