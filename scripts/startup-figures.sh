#!/usr/bin/env bash
# Where the start-up and the memory of the X11 programs go: Quorvane (run
# mode), QuorvaneWindow and the module QuorvaneHack (on the root window),
# beside the bare xcb + XRender client of the saver's scene
# (bench/XRenderReference.cpp), on a private Xvfb with openbox.
#
#   rounds     the programs take turns (A B C D A B C D ...): time from the
#              moment the shell starts a program to the end of its first
#              paint (the QUORVANE_TRACE_FIRST_PAINT trace), its peak
#              resident memory (VmHWM) after two seconds of ticks, and the
#              resident pages of its mappings at that moment by kind
#              (/proc/<pid>/smaps): the heap, other anonymous memory
#              (stacks, thread arenas), Qt's libraries, the other libraries,
#              fontconfig's cache files, font files, the program's own file
#              and the rest (locale files). Median, smallest and largest.
#   loader     LD_DEBUG=statistics of one start: the dynamic loader's
#              relocations and the share of its cycles they take.
#   heap       with heaptrack: each program's peak heap and the three
#              places that hold most of it at that peak.
#   profile    with perf: `perf record --call-graph dwarf` of several starts
#              of Quorvane, the samples up to its first paint sorted into
#              the parts of a start (loading the libraries, the font
#              database, the xcb plugin, the forms, ...): milliseconds of
#              CPU a start (median).
#
# With QUORVANE_BEFORE_BIN_DIR=<an earlier build's bin>, that build's three
# programs take turns with these in the same rounds.
#
# Usage: scripts/startup-figures.sh [rounds, default 9] [profiled starts, default 6]
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR.
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
rounds=${1:-9}
profiles=${2:-6}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
before_dir=${QUORVANE_BEFORE_BIN_DIR:-}
reference=quorvane_xrender_reference
for p in Quorvane QuorvaneWindow QuorvaneHack "$reference"; do
  [ -x "$bin_dir/$p" ] || die "no $bin_dir/$p: build first (scripts/setup.sh figures && scripts/build.sh -DQUORVANE_FIGURES=ON)"
done
work=$(mktemp -d /tmp/quorvane-startup-figures-XXXXXX)
trap 'rm -rf "$work"' EXIT

programs=(Quorvane QuorvaneWindow QuorvaneHack Bare800x600)
[ -z "$before_dir" ] || programs+=(Quorvane@before QuorvaneWindow@before QuorvaneHack@before)

# Starts the program a column stands for, as start_traced does.
start_as() {
  case $1 in
  QuorvaneHack) start_traced QuorvaneHack "$2" -root ;;
  Bare800x600) start_traced "$reference" "$2" ;;
  *@before) bin_dir=$before_dir start_as "${1%@before}" "$2" ;;
  *) start_traced "$1" "$2" ;;
  esac
}

# The resident kB of the mappings of process $1 by kind, in the order of
# the table's columns: heap, other anonymous, Qt, other libraries,
# fontconfig cache, fonts, program, other files.
mappings_by_kind() {
  awk -v program="$2" '
    /^[0-9a-f]+-[0-9a-f]+ / { path = $6; next }
    $1 != "Rss:" { next }
    { kind = "other" }
    path == "[heap]" { kind = "heap" }
    path == "" || (path ~ /^\[/ && path != "[heap]") { kind = "anon" }
    path ~ /\/libQt6[^\/]*\.so/ || path ~ /\/qt6\/plugins\// { kind = "qt" }
    kind == "other" && path ~ /\.so(\.[0-9.]+)?$/ { kind = "libs" }
    path ~ /fontconfig\/.*\.cache-[0-9]+$/ { kind = "fccache" }
    path ~ /\.(ttf|otf|ttc|pfb|pcf(\.gz)?)$/ { kind = "fonts" }
    path == program { kind = "program" }
    { kb[kind] += $2 }
    END { printf "%d %d %d %d %d %d %d %d\n", kb["heap"], kb["anon"], kb["qt"], kb["libs"],
            kb["fccache"], kb["fonts"], kb["program"], kb["other"] }' "/proc/$1/smaps"
}

# One start of $1: first frame ms, VmHWM kB and the mappings by kind, on one line.
start_figures() {
  local name=$1 dir=$2 pid path
  start_as "$name" "$dir"
  pid=$started_pid
  wait_for_line "$dir/first-paint" 20 || { echo "$name painted no frame" >&2; stop_program "$pid"; return 1; }
  # Two seconds of ticks: the fonts, masks and colours of a frame made.
  wait_for_ticks "$dir/ticks" 128 20 || { echo "$name does not tick" >&2; stop_program "$pid"; return 1; }
  path=$(readlink "/proc/$pid/exe")
  printf '%s %s %s\n' "$(awk -v s="$(cat "$dir/start")" '{ printf "%.1f", ($1 - s) / 1000 }' "$dir/first-paint")" \
    "$(status_kb "$pid" VmHWM)" "$(mappings_by_kind "$pid" "$path")"
  stop_program "$pid"
}

for round in $(seq "$rounds"); do
  for name in "${programs[@]}"; do
    dir=$work/run-$round-$name
    start_figures "$name" "$dir" >>"$work/$name.figures"
    rm -rf "$dir"
  done
done

# Column $2 of the figures of $1: median (smallest .. largest), in MB when $3 is "mb".
column() {
  awk -v c="$2" -v mb="${3:-}" '{ print (mb == "mb" ? $c / 1024 : $c) }' "$work/$1.figures" |
    awk '{ printf "%.1f\n", $1 }' | spread
}

echo "Start to first frame and memory after two seconds of ticks, $rounds interleaved rounds on $DISPLAY:"
echo "median (smallest .. largest); memory in MB of resident pages"
printf '%-22s %-22s %-22s\n' program "first frame ms" "peak (VmHWM)"
for name in "${programs[@]}"; do
  printf '%-22s %-22s %-22s\n' "$name" "$(column "$name" 1)" "$(column "$name" 2 mb)"
done
echo
echo "Resident memory by mapping (median MB):"
printf '%-22s %6s %6s %6s %6s %6s %6s %6s %6s\n' program heap anon Qt "o.libs" fc-cache fonts program other
for name in "${programs[@]}"; do
  printf '%-22s' "$name"
  for c in 3 4 5 6 7 8 9 10; do
    printf ' %6.2f' "$(awk -v c="$c" '{ print $c / 1024 }' "$work/$name.figures" | median)"
  done
  printf '\n'
done

# The dynamic loader's own account of one start of $1 (run until its first frame).
loader_statistics() {
  local name=$1 dir=$work/loader-$1
  mkdir -p "$dir"
  LD_DEBUG=statistics LD_DEBUG_OUTPUT="$dir/ld" start_as "$name" "$dir"
  wait_for_line "$dir/first-paint" 20 || echo "$name painted no frame" >&2
  stop_program "$started_pid"
  awk -v name="$name" '
    /total startup time in dynamic loader:/ { total = $(NF - 1) }
    /time needed for relocation:/ { reloc = $(NF - 2); share = $NF }
    /number of relocations:/ { n = $NF }
    /number of relative relocations:/ { rel = $NF }
    END { printf "%-22s %12s %12s %-8s %12s %12s\n", name, total, reloc, share, n, rel }' "$dir"/ld.*
}
echo
echo "The dynamic loader at start (LD_DEBUG=statistics, one start each; cycles):"
printf '%-22s %12s %12s %-8s %12s %12s\n' program "loader" relocating share symbols relative
for name in "${programs[@]}"; do loader_statistics "$name"; done

if command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null; then
  echo
  echo "The heap at its peak (heaptrack, one start each, ended after two seconds of ticks):"
  for name in Quorvane QuorvaneWindow QuorvaneHack; do
    dir=$work/heap-$name
    mkdir -p "$dir/drive_c"
    args=()
    [ "$name" = QuorvaneHack ] && args=(-root)
    QUORVANE_DRIVE_C="$dir/drive_c" QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" QUORVANE_TRACE_TICKS="$dir/ticks" \
      heaptrack -o "$dir/heap" "$bin_dir/$name" "${args[@]}" >"$dir/out" 2>&1 &
    tracer=$!
    if wait_for_ticks "$dir/ticks" 128 60; then
      # heaptrack (a shell script) runs the program as its child.
      for child in $(pgrep -P "$tracer" -x "$name" || true); do kill "$child" 2>/dev/null || true; done
    else
      echo "$name does not tick under heaptrack" >&2
    fi
    wait "$tracer" 2>/dev/null || true
    heaptrack_print -f "$dir"/heap.*zst --print-peaks 1 --print-allocators 0 --print-leaks 0 \
      --print-temporary 0 --print-histogram '' --peak-limit 3 >"$dir/report" 2>/dev/null || true
    printf '%-16s %s\n' "$name" "$(awk '/^peak heap memory consumption:/ { print $NF }' "$dir/report")"
    # Each of the three largest places (heaptrack's lines "<size> peak memory
    # consumed over <n> calls from"): its size, the first function of Qt or
    # fontconfig on its stacks and the first of Qt's font database or of
    # the run time that called it.
    awk 'function show() { if (size != "") printf "    %-8s %s <- %s\n", size, inner, outer }
         / peak memory consumed over / { show(); size = $1; inner = outer = ""; next }
         size == "" { next }
         outer == "" && inner != "" && match($0, /(QFont[A-Za-z]*Database::[A-Za-z_]+|QPlatformFontDatabase::[A-Za-z_]+|platform::[A-Za-z_:]+)/) {
           outer = substr($0, RSTART, RLENGTH) }
         inner == "" && match($0, /(Q[A-Za-z]+::[A-Za-z_~]+|Fc[A-Z][A-Za-z]+)/) { inner = substr($0, RSTART, RLENGTH) }
         END { show() }' "$dir/report"
  done
fi

if command -v perf >/dev/null && [ "$profiles" -gt 0 ]; then
  echo
  echo "Where a start of Quorvane goes (perf record --call-graph dwarf, $profiles starts, samples up to the first frame):"
  # The parts of a start, by the first rule that the stack of a sample meets
  # (its frames, innermost first, on one line); samples of other threads apart.
  parts='
    plugins       dlopen|_dl_open|QFactoryLoader
    loader        _dl_start_user|_dl_start|dl_main|_dl_relocate_object
    fc-config     FcInit|FcConfigParse|FcConfigBuildFonts|FcConfigEnsure|FcDirCache|XML_Parse
    font-list     populateFontDatabase|FcFontSetList|FcFontList
    app-fonts     addApplicationFont|FcFreeTypeQuery
    font-face     loadEngine|QFontconfigDatabase::fontEngine
    xcb           createPlatformIntegration|QXcbConnection|QXcbIntegration
    application   QApplication|QGuiApplication|QCoreApplication
    renderer      XRenderLabels
    windows       setVisible|QWidget|QWindow
    forms         main
    exec          do_execveat_common|bprm_execve'
  for i in $(seq "$profiles"); do
    dir=$work/profile-$i
    mkdir -p "$dir/drive_c"
    QUORVANE_DRIVE_C="$dir/drive_c" QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" \
      bash -c 't=$EPOCHREALTIME; echo "${t/./}" > "$1"; exec perf record -q -e cpu-clock -F 10000 -k CLOCK_REALTIME \
        --call-graph dwarf,32768 -o "$2" -- "$3"' _ "$dir/start" "$dir/perf.data" "$bin_dir/Quorvane" >"$dir/out" 2>&1 &
    recorder=$!
    wait_for_line "$dir/first-paint" 30 || echo "Quorvane painted no frame under perf" >&2
    for child in $(pgrep -P "$recorder" || true); do kill "$child" 2>/dev/null || true; done
    wait "$recorder" 2>/dev/null || true
    end=$(awk '{ printf "%.6f", $1 / 1e6 }' "$dir/first-paint")
    perf script -i "$dir/perf.data" -F tid,time,ip,sym 2>/dev/null |
      awk -v end="$end" -v parts="$parts" -v main_tid="" '
        BEGIN { n = split(parts, w, /[ \n]+/); k = 0
                for (i = 1; i <= n; i++) if (w[i] != "") { if (++k % 2) name[(k + 1) / 2] = w[i]; else rule[k / 2] = w[i] }
                rules = k / 2 }
        function flush() {
          if (stack == "" || t > end) { stack = ""; return }
          part = "other"
          if (tid != main_tid) part = "other-threads"
          else for (i = 1; i <= rules; i++) if (stack ~ rule[i]) { part = name[i]; break }
          count[part]++; stack = ""
        }
        /^ *[0-9]+ +[0-9]+\.[0-9]+:/ { flush(); tid = $1; t = $2 + 0; if (main_tid == "") main_tid = tid; stack = " "; next }
        NF { $1 = ""; stack = stack $0; next }
        END { flush(); for (p in count) printf "%s %.2f\n", p, count[p] / 10 }' >"$dir/parts"
  done
  printf '%-16s %s\n' part "CPU ms a start: median (smallest .. largest)"
  for part in exec loader plugins xcb application fc-config font-list app-fonts font-face forms windows renderer other other-threads; do
    printf '%-16s %s\n' "$part" "$(cat "$work"/profile-*/parts | awk -v p="$part" '$1 == p { print $2 }' | spread)"
  done
fi
