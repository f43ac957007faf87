# What the desktop check scripts share: each check says ok or FAIL, all of them run, and the
# script fails at the end when any did. Sourced, not run.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# finish <what>: the verdict on all checks.
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all $1 checks passed"
}

# fresh_folder <path>: an empty folder, whatever was there before.
fresh_folder() {
    rm -rf "$1"
    mkdir -p "$1"
}
