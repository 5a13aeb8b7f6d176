#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL cluster of its own: a temporary data folder, a
# free port on 127.0.0.1, trust authentication for loopback only, stopped and removed
# afterwards whatever happens. The command finds the cluster through
#   QUORVEX_TEST_PG      a URI for its superuser (the tests create a database each)
#   QUORVEX_TEST_PG_CTL  a script that stops ("stop") and starts ("start") it again
# Under CI (CI=true) a cluster that cannot start is a failure; on a developer's machine the
# PostgreSQL tests are then skipped, and this says so loudly.
set -euo pipefail
pgbin=${QUORVEX_PG_BIN:-/usr/lib/postgresql/15/bin}

loud() {
  echo "################################################################################" >&2
  echo "## $*" >&2
  echo "################################################################################" >&2
}

dir=
cleanup() {
  if [ -n "$dir" ] && [ -x "$dir/ctl.sh" ]; then "$dir/ctl.sh" stop-now >/dev/null 2>&1 || true; fi
  if [ -n "$dir" ]; then rm -rf "$dir"; fi
}
trap cleanup EXIT INT TERM

start_cluster() {
  [ -x "$pgbin/initdb" ] || { echo "no $pgbin/initdb (Debian's postgresql package)" >&2; return 1; }
  dir=$(mktemp -d /tmp/quorvex-pg.XXXXXX)
  # The server refuses to run as root: CI runs as root, so the cluster belongs to postgres.
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || { echo "no postgres system user" >&2; return 1; }
    chown postgres "$dir"
    as=(runuser -u postgres --)
  fi
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  cat >"$dir/ctl.sh" <<CTL
#!/usr/bin/env bash
set -e
case "\$1" in
  start) exec ${as[*]} "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 start \
           -o "-p $port -k $dir -c listen_addresses=127.0.0.1" >/dev/null ;;
  stop) exec ${as[*]} "$pgbin/pg_ctl" -D "$dir/data" -w -t 60 -m fast stop >/dev/null ;;
  stop-now) exec ${as[*]} "$pgbin/pg_ctl" -D "$dir/data" -w -t 60 -m immediate stop ;;
esac
CTL
  chmod 755 "$dir/ctl.sh"
  chmod 711 "$dir"
  "${as[@]}" "$pgbin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C --no-instructions \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  "$dir/ctl.sh" start || { cat "$dir/log" >&2 || true; return 1; }
  export QUORVEX_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
  export QUORVEX_TEST_PG_CTL="$dir/ctl.sh"
  echo "PostgreSQL test cluster on 127.0.0.1:$port in $dir" >&2
}

if ! start_cluster; then
  if [ "${CI:-}" = true ]; then
    loud "PostgreSQL test cluster did not start: failing (CI=true)"
    exit 1
  fi
  loud "PostgreSQL test cluster did not start: the PostgreSQL tests will be SKIPPED"
  unset QUORVEX_TEST_PG QUORVEX_TEST_PG_CTL
fi
"$@"
