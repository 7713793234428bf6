#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server's tests and benchmarks: Debian's postgresql package, a fresh
# folder under /tmp, reachable only through a unix socket in that folder (no TCP port).
#
#   tools/postgres_cluster.sh start STATUS_FILE   writes "url <libpq address>" or "unavailable <reason>"
#   tools/postgres_cluster.sh stop STATUS_FILE
#
# initdb refuses to run as root; as root the cluster runs as the system user wbpg, made here when missing.
set -uo pipefail
cmd=${1:-} status=${2:-}
[[ -n $cmd && -n $status ]] || { echo "usage: $0 start|stop STATUS_FILE" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

as_owner=()
if [[ $(id -u) -eq 0 ]]; then as_owner=(runuser -u wbpg --); fi

case $cmd in
start)
    mkdir -p "$(dirname "$status")"
    # One cluster per status file, however many start it at once.
    exec 9>"$status.lock"
    flock 9
    if [[ -f $status ]] && grep -q '^url ' "$status"; then
        dir=$(sed -n 's/^dir //p' "$status")
        "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1 && exit 0
    fi
    unavailable() { echo "unavailable $*" >"$status"; echo "PostgreSQL cannot run here: $*" >&2; exit 0; }
    [[ -n $bin && -x $bin/initdb && -x $bin/pg_ctl ]] || unavailable "no PostgreSQL server binaries (Debian package postgresql)"
    if [[ $(id -u) -eq 0 ]] && ! id wbpg >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin wbpg 2>/dev/null || id wbpg >/dev/null 2>&1 ||
            unavailable "cannot make the system user wbpg"
    fi
    dir=$(mktemp -d /tmp/wbpg.XXXXXX) || unavailable "cannot make a folder under /tmp"
    chmod 755 "$dir"
    [[ $(id -u) -eq 0 ]] && chown wbpg "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -A trust -U wumbleton --no-sync -E UTF8 >"$dir/initdb.log" 2>&1 ||
        unavailable "initdb failed: $(tail -n 3 "$dir/initdb.log" | tr '\n' ' ')"
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -p 20750 -c fsync=off -c synchronous_commit=off -c max_connections=300" \
        start >/dev/null 2>&1 9>&- || unavailable "the PostgreSQL server did not start: $(tail -n 3 "$dir/server.log" 2>/dev/null | tr '\n' ' ')"
    echo "url postgresql:///postgres?host=$dir&port=20750&user=wumbleton" >"$status"
    echo "dir $dir" >>"$status"
    ;;
stop)
    [[ -f $status ]] || exit 0
    dir=$(sed -n 's/^dir //p' "$status")
    if [[ -n $dir && -d $dir ]]; then
        "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
        rm -rf "$dir"
    fi
    rm -f "$status" "$status.lock"
    ;;
*)
    echo "usage: $0 start|stop STATUS_FILE" >&2
    exit 2
    ;;
esac
