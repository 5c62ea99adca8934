#!/bin/sh
# Fails unless a shipped binary runs on a system whose glibc is BASELINE
# (2.17, say) and brings no C++ runtime of its own: no glibc symbol version
# newer than BASELINE among the versions it asks for (objdump -T), no
# version of libstdc++ or libgcc (GLIBCXX, CXXABI, GCC), and no NEEDED entry
# (objdump -p) of libstdc++ or libgcc_s.
#
#   check_glibc.sh BASELINE BINARY
set -eu
baseline=$1
binary=$2
status=0
symbols=$(objdump -T "$binary")
headers=$(objdump -p "$binary")

# Every version node the binary asks for, one a line ("GLIBC_2.4 openat64").
asked=$(echo "$symbols" | awk '/\*UND\*/ {
  for (i = 1; i <= NF; i++) if ($i ~ /^\(?[A-Z]+_[0-9.]+\)?$/) { v = $i; gsub(/[()]/, "", v); print v, $NF }
}')
newer=$(echo "$asked" | awk -v baseline="$baseline" '
  function newer(version, limit,    a, b, n, i) {
    n = split(version, a, "."); split(limit, b, ".")
    for (i = 1; i <= n || i in b; i++) { if (a[i] + 0 != b[i] + 0) return a[i] + 0 > b[i] + 0 }
    return 0
  }
  $1 ~ /^GLIBC_[0-9]/ { v = $1; sub(/^GLIBC_/, "", v); if (newer(v, baseline)) print }')
if [ -n "$newer" ]; then
  echo "asks for glibc versions newer than $baseline:"
  echo "$newer" | sed 's/^/  /'
  status=1
fi
runtime=$(echo "$asked" | grep -E '^(GLIBCXX|CXXABI|GCC)_' || true)
if [ -n "$runtime" ]; then
  echo "asks for the host's C++ runtime:"
  echo "$runtime" | sed 's/^/  /'
  status=1
fi
needed=$(echo "$headers" | awk '$1 == "NEEDED" { print $2 }')
for library in $needed; do
  case $library in
    libstdc++.so* | libgcc_s.so*) echo "needs $library"; status=1 ;;
  esac
done
if [ "$status" -eq 0 ]; then
  newest=$(echo "$asked" | awk '$1 ~ /^GLIBC_[0-9]/ { print $1 }' | sort -uV | tail -1)
  echo "newest version asked: $newest; needs: $(echo $needed)"
fi
exit $status
