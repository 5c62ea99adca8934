#!/bin/sh
# Runs the README's two commands as on a fresh machine: makes a minimal Debian
# 12 system with debootstrap (variant minbase, from the Debian mirror this
# machine's apt uses), copies the committed tree into it (what a fresh clone
# holds: `git archive HEAD`), and runs, as root in a chroot with /proc mounted,
# scripts/run-examples.sh and then scripts/test.sh, each timed. Needs root;
# installs debootstrap on this machine when it is missing.
#
#   scripts/fresh-machine-test.sh [--examples-only] [--keep] [DIRECTORY]
#
#   --examples-only  run scripts/run-examples.sh only
#   --keep           leave the system in DIRECTORY (default: a new directory
#                    under /var/tmp, removed at the end)
# JOBS is passed on to the commands. Exit status: 0 when every command run
# passed, 1 when one failed, 2 when the system could not be made.
set -eu
cd "$(dirname "$0")/.."
examples_only=no
keep=no
root=""
while [ $# -gt 0 ]; do
  case "$1" in
    --examples-only) examples_only=yes; shift ;;
    --keep) keep=yes; shift ;;
    -*) echo "usage: scripts/fresh-machine-test.sh [--examples-only] [--keep] [DIRECTORY]" >&2
        exit 2 ;;
    *) root=$1; shift ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine-test: needs root (debootstrap, chroot)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

# The first Debian mirror of this machine's apt sources (one-line or deb822
# form) that serves bookworm; Debian's own otherwise.
mirror=$(
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/ && $(i + 1) ~ /^bookworm$/) print $i }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk '/^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") print uri }'
  } | grep -v security | head -1
)
mirror=${mirror:-http://deb.debian.org/debian}

if [ -z "$root" ]; then
  root=$(mktemp -d /var/tmp/ambrel-fresh-XXXXXX)
else
  mkdir -p "$root"
fi
root=$(cd "$root" && pwd -P)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  [ "$keep" = yes ] || rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

seconds() { date +%s; }

echo "== debootstrap bookworm (minbase) from $mirror into $root"
start=$(seconds)
if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -20 "$root.debootstrap.log"
    echo "fresh-machine-test: debootstrap failed" >&2
    exit 2
  }
  rm -f "$root.debootstrap.log"
fi
security=$(echo "$mirror" | sed 's#/debian/*$#/debian-security#')
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The system reaches the network through this machine, so it trusts the
# certificate authorities this machine trusts (npm's registry is reached over
# TLS; apt's mirror is not).
mkdir -p "$root/etc/ssl/certs"
cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/this-machine.crt" 2>/dev/null || true
# Packages installed in the chroot start no services.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
echo "system made in $(($(seconds) - start)) s"

rm -rf "$root/root/ambrel"
mkdir -p "$root/root/ambrel"
git archive HEAD | tar -x -C "$root/root/ambrel"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"

status=0
# run NAME COMMAND: one of the README's commands, timed, in the chroot.
run() {
  echo "== $1 in the fresh system"
  start=$(seconds)
  result=0
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 JOBS="${JOBS:-}" \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/this-machine.crt \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c "cd /root/ambrel && [ -n \"\$JOBS\" ] || unset JOBS; $2" || result=$?
  echo "$1: exit status $result, $(($(seconds) - start)) s"
  [ "$result" -eq 0 ] || status=1
}
run "scripts/run-examples.sh" "scripts/run-examples.sh >/root/run-examples.log 2>&1; s=\$?; tail -5 /root/run-examples.log; exit \$s"
if [ "$examples_only" = no ]; then
  run "scripts/test.sh" "scripts/test.sh >/root/test.log 2>&1; s=\$?; tail -5 /root/test.log; exit \$s"
fi
[ "$keep" = no ] || echo "the system stays in $root (logs in $root/root/*.log)"
exit $status
