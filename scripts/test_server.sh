#!/usr/bin/env bash
# A throwaway PostgreSQL 15 for the server tests, sourced by test.sh: start_test_server makes a
# cluster in a temp folder (as postgres when run as root: initdb refuses root), listening only on
# a socket in that folder and on 127.0.0.1 at a free port, with a role that needs a password, and
# exports ALMAZI_PG_* for the tests; stop_test_server stops it and removes the folder. Without
# PostgreSQL 15 nothing starts and the server tests skip.

PG_BIN=/usr/lib/postgresql/15/bin

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

start_test_server() {
  if [[ ! -x $PG_BIN/initdb ]]; then
    echo "PostgreSQL 15 is not installed: the server tests skip." >&2
    return 0
  fi
  PG_TMP=$(mktemp -d "${TMPDIR:-/tmp}/almazi-pg.XXXXXX")
  local as=()
  if [[ $(id -u) -eq 0 ]]; then
    chown postgres: "$PG_TMP"
    as=(runuser -u postgres --)
  fi
  local password port
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  port=$(free_port)
  "${as[@]}" bash -c "umask 077; printf '%s\n' '$password' > '$PG_TMP/pw'; mkdir '$PG_TMP/sock'"
  "${as[@]}" "$PG_BIN/initdb" -D "$PG_TMP/data" -U almazi --pwfile="$PG_TMP/pw" -A scram-sha-256 -E UTF8 \
    --locale=C.UTF-8 >"$PG_TMP/initdb.log" 2>&1 || { cat "$PG_TMP/initdb.log" >&2; return 1; }
  cat >"$PG_TMP/ctl.sh" <<CTL
#!/usr/bin/env bash
# \$1: start, stop or restart this test server.
exec ${as[*]} "$PG_BIN/pg_ctl" -D "$PG_TMP/data" -l "$PG_TMP/server.log" -w -t 30 -m fast \\
  -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_TMP/sock -c fsync=off -c max_connections=200" "\$1" >/dev/null
CTL
  chmod 755 "$PG_TMP/ctl.sh"
  "$PG_TMP/ctl.sh" start || { cat "$PG_TMP/server.log" >&2; return 1; }
  PGPASSWORD=$password "$PG_BIN/psql" -qX -h "$PG_TMP/sock" -p "$port" -U almazi -d postgres \
    -c "CREATE DATABASE almazi" >/dev/null
  export ALMAZI_PG_HOST=$PG_TMP/sock ALMAZI_PG_PORT=$port ALMAZI_PG_USER=almazi ALMAZI_PG_DATABASE=almazi
  export ALMAZI_PG_PASSWORD=$password ALMAZI_PG_CTL=$PG_TMP/ctl.sh
  echo "Test server: PostgreSQL 15 on $ALMAZI_PG_HOST and 127.0.0.1:$port" >&2
}

stop_test_server() {
  if [[ -n ${PG_TMP:-} && -d $PG_TMP ]]; then
    "$PG_TMP/ctl.sh" stop >/dev/null 2>&1 || true
    rm -rf "$PG_TMP"
  fi
}
