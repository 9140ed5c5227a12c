# Sourced by the benchmark scripts: docs/benchmarks.md ends with sections that
# each belong to one script, each after its own marker line. write_section
# replaces the calling script's section (or adds it at the end) and keeps the
# others; bench/measure.py keeps every one of them when it writes the rest.
write_section() { # script (bench/NAME.sh), the section's text
    local marker="<!-- section: $1 -->" out=docs/benchmarks.md text
    text=$(mktemp)
    printf '%s\n' "$2" >"$text"
    awk -v marker="$marker" -v textfile="$text" '
        function emit(  line) {
            print marker; print ""
            while ((getline line < textfile) > 0) print line
            print ""
            written = 1
        }
        /^<!-- section: / { mine = ($0 == marker); if (mine) { emit(); next } }
        !mine { print }
        END { if (!written) { print ""; emit() } }
    ' "$out" | cat -s >"$out.new"
    printf '%s\n' "$(cat "$out.new")" >"$out" # without blank lines at its end
    rm -f "$out.new"
    rm -f "$text"
}
