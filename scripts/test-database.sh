#!/usr/bin/env bash
# Tests the backend's database on a private PostgreSQL cluster made for this run:
#   1. initdb into a fresh folder; the server listens on 127.0.0.1 on a free port (where no role can
#      log in: none has a password) and on a Unix socket in that folder (trusted, the folder being
#      private to the server's user);
#   2. loads what the platform holds before a project's migrations (tests/backend/supabase-platform.sql);
#   3. applies supabase/migrations/*.sql in order as the postgres superuser, each in one
#      transaction, as `supabase db push` does;
#   4. runs pg_prove over supabase/tests/database, handing the body the real client sends (the
#      output of the usage-rows program) to the tests as the psql variable client_rows.
# The server is stopped and the folder removed however the run ends.
#
#   scripts/test-database.sh [USAGE_ROWS]
# USAGE_ROWS (or $QUENLITH_USAGE_ROWS): the usage-rows program (build target usage-rows); without
# it the test of the client's own rows is skipped. $QUENLITH_PG_BINDIR picks the server's binaries
# (default: PostgreSQL 15 from Debian's packages, else the newest installed). With
# QUENLITH_DB_VERBOSE=1 pg_prove prints every test line.
# PostgreSQL refuses to run as root: as root, the server runs as the postgres system user.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage_rows="${1:-${QUENLITH_USAGE_ROWS:-}}"

say() { printf 'test-database: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

bindir="${QUENLITH_PG_BINDIR:-}"
if [ -z "$bindir" ]; then
  if [ -x /usr/lib/postgresql/15/bin/postgres ]; then
    bindir=/usr/lib/postgresql/15/bin
  else
    bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
  fi
fi
[ -n "$bindir" ] && [ -x "$bindir/postgres" ] || die "no PostgreSQL server found (install postgresql, see scripts/install-deps.sh)"
command -v pg_prove >/dev/null || die "pg_prove not found (install libtap-parser-sourcehandler-pgtap-perl)"
major="$("$bindir/postgres" --version | sed -E 's/.* ([0-9]+)(\.[0-9]+)*.*/\1/')"
[ "$major" = 15 ] || say "PostgreSQL $major here; the project's database is 15 (supabase/config.toml)"
[ -f "/usr/share/postgresql/$major/extension/pgtap.control" ] || die "pgTAP for PostgreSQL $major not installed (postgresql-$major-pgtap)"

# As root, the server and its tools run as postgres; the folder is theirs.
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || die "running as root needs the postgres system user (from the postgresql package)"
  as_server=(runuser -u postgres --)
fi

base="${TMPDIR:-/tmp}"
if [ ${#as_server[@]} -gt 0 ] && ! "${as_server[@]}" test -x "$base"; then
  base=/tmp # the server's user must reach its folder
fi
run="$(mktemp -d "$base/quenlith-db.XXXXXX")"
data="$run/data"
socket="$run/socket"
mkdir -p "$socket"
chmod 0700 "$run" "$socket"
if [ ${#as_server[@]} -gt 0 ]; then
  chown -R postgres: "$run"
fi

started=0
finish() {
  local status=$?
  if [ "$started" -eq 1 ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ "$status" -ne 0 ] && [ -f "$run/server.log" ]; then
    say "server log:"
    sed 's/^/  /' "$run/server.log" >&2 || true
  fi
  rm -rf "$run"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

"${as_server[@]}" "$bindir/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
  --auth-local=trust --auth-host=scram-sha-256 >"$run/initdb.log" 2>&1 \
  || { cat "$run/initdb.log" >&2; die "initdb failed"; }

# A port in the dynamic range that nothing listens on; one found free can still be taken before the
# server binds it, and one where a connection fails may be bound without listening: try a few.
free_port() {
  local candidate
  while :; do
    candidate=$((49152 + RANDOM % 16000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return
    fi
  done
}

port=""
for attempt in 1 2 3 4 5; do
  candidate="$(free_port)"
  if "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$run/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $candidate -k $socket -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null; then
    port="$candidate"
    started=1
    break
  fi
  say "the server did not start on port $candidate (attempt $attempt)"
done
[ -n "$port" ] || die "the server did not start"

export PGHOST="$socket" PGPORT="$port" PGUSER=postgres PGDATABASE=postgres
psql_run() { "$bindir/psql" -X -q -v ON_ERROR_STOP=1 "$@"; }

say "PostgreSQL $major on 127.0.0.1:$port; loading the platform fixture"
psql_run -f "$root/tests/backend/supabase-platform.sql"

shopt -s nullglob
migrations=("$root"/supabase/migrations/*.sql)
[ ${#migrations[@]} -gt 0 ] || die "no migrations in supabase/migrations"
for migration in "${migrations[@]}"; do
  say "applying ${migration#"$root"/}"
  psql_run --single-transaction -f "$migration"
done

prove_args=()
if [ "${QUENLITH_DB_VERBOSE:-0}" = 1 ]; then
  prove_args+=(--verbose)
fi
if [ -n "$usage_rows" ]; then
  [ -x "$usage_rows" ] || die "usage-rows program not found at $usage_rows"
  # A zone off UTC by a part of an hour: the client must still send UTC with Z.
  rows="$(TZ=Asia/Kathmandu QT_QPA_PLATFORM=offscreen "$usage_rows")" || die "usage-rows failed"
  [ -n "$rows" ] || die "usage-rows printed nothing"
  prove_args+=(--set "client_rows=$rows")
else
  say "no usage-rows program given: the test of the client's rows is skipped"
fi

tests=("$root"/supabase/tests/database/*.test.sql)
[ ${#tests[@]} -gt 0 ] || die "no tests in supabase/tests/database"
# pg_prove's psql reads the same connection settings as above.
pg_prove --psql-bin "$bindir/psql" --host "$socket" --port "$port" --username postgres --dbname postgres \
  --failures "${prove_args[@]}" "${tests[@]}"
