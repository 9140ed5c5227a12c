# Sourced by the benchmark scripts that start simulated modules: a scratch
# folder ($work) and a list of the processes started ($pids), both gone when
# the script ends, however it ends.
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
