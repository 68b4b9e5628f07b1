#!/usr/bin/env bash
# Instructions a tick of Quorvane in run mode (800 x 600) beside its bare
# client (the program scene, drawing Quorvane's own frame from its mask
# trace), on a private Xvfb with openbox: unlike CPU time, the count hardly
# depends on what else the machine runs. Each program runs under callgrind
# with its instrumentation off until it has ticked 128 times, then on for a
# stretch of ticks; the instructions of that stretch (the program's own
# code, Qt's, xcb's, the C library's: all of user space) are divided by the
# ticks it started in it (the calls of its tick's function). The two take
# turns, round by round.
#
# Usage: scripts/tick-instructions.sh [ticks a stretch, default 256] [rounds, default 2] [folder to keep the profiles in]
# The programs are taken from build/bin, or from $QUORVANE_BIN_DIR. Needs
# valgrind.
source "$(dirname "$0")/prelude.sh"
. scripts/measure-lib.sh
rerun_on_private_xserver "$0" "$@"
stretch=${1:-256}
rounds=${2:-2}
keep=${3:-}
bin_dir=${QUORVANE_BIN_DIR:-$PWD/build/bin}
reference=quorvane_xrender_reference
for p in Quorvane "$reference"; do
  [ -x "$bin_dir/$p" ] || die "no $bin_dir/$p: build first (scripts/build.sh -DQUORVANE_FIGURES=ON)"
done
command -v callgrind_control >/dev/null || die "valgrind is missing"
work=$(mktemp -d /tmp/quorvane-tick-instructions-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The calls of the function named $2 (a part of its name) and the
# instructions of the whole profile $1: "calls instructions".
calls_and_total() {
  awk -v want="$2" '
    /^(c?fn)=\(/ {
      id = $1; sub(/^c?fn=/, "", id)
      name = $0; sub(/^c?fn=\([0-9]+\) ?/, "", name)
      if (name != "") names[id] = name
      if ($0 ~ /^cfn=/) callee = names[id]
    }
    /^calls=/ { split(substr($1, 7), c, " "); if (index(callee, want)) calls += c[1] }
    /^summary:|^totals:/ { total = $2 }
    END { printf "%d %d\n", calls, total }' "$1"
}

# As start_traced, the program and its arguments ($2...) run under a tool.
start_traced_under() {
  local dir=$1
  mkdir -p "$dir/drive_c"
  QUORVANE_DRIVE_C="$dir/drive_c" QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" QUORVANE_TRACE_TICKS="$dir/ticks" \
    "${@:2}" >"$dir/stdout" 2>"$dir/stderr" &
  started_pid=$!
}

# One stretch of $1 (Quorvane or Bare) in the folder $2: "ticks
# instructions-a-tick".
instructions_a_tick() {
  local name=$1 dir=$2 pid have tick_fn
  mkdir -p "$dir"
  local grind=(valgrind --tool=callgrind --instr-atstart=no "--callgrind-out-file=$dir/callgrind.out")
  case $name in
  Quorvane)
    tick_fn='platform::trace::TickStarted'
    start_traced_under "$dir" "${grind[@]}" "$bin_dir/Quorvane" ;;
  Bare)
    tick_fn='ProgramScene::Tick'
    start_traced_under "$dir" "${grind[@]}" "$bin_dir/$reference" program 3 800x600 "masks=$work/masks" colours=255,125,80 ;;
  esac
  pid=$started_pid
  wait_for_line "$dir/first-paint" 60 || { echo "$name painted no frame" >&2; stop_program "$pid"; return 1; }
  wait_for_ticks "$dir/ticks" 128 60 || { echo "$name does not tick" >&2; stop_program "$pid"; return 1; }
  callgrind_control -i on "$pid" >/dev/null 2>&1
  have=$(wc -l <"$dir/ticks")
  wait_for_ticks "$dir/ticks" $((have + stretch + 64)) 120 || { echo "$name stopped ticking" >&2; stop_program "$pid"; return 1; }
  callgrind_control -i off "$pid" >/dev/null 2>&1
  local out=$dir/callgrind.out.1
  callgrind_control -d "$pid" >/dev/null 2>&1
  poll_until 20 grep -q "^totals:" "$out"
  stop_program "$pid"
  [ -z "$keep" ] || { mkdir -p "$keep"; cp "$out" "$keep/$name-$(basename "$dir").callgrind"; }
  calls_and_total "$out" "$tick_fn" | awk '{ if ($1 > 0) printf "%d %.0f\n", $1, $2 / $1; else print 0, 0 }'
}

# The bare client draws from the program's masks: a first run of Quorvane
# leaves them.
QUORVANE_TRACE_MASKS="$work/masks" start_traced Quorvane "$work/masks-run"
wait_for_ticks "$work/masks-run/ticks" 128 30 || die "Quorvane does not tick"
stop_program "$started_pid"
printf '%-6s %14s %14s %10s\n' round "Quorvane" "bare client" ratio
for round in $(seq "$rounds"); do
  read -r qn q < <(instructions_a_tick Quorvane "$work/q$round")
  read -r bn b < <(instructions_a_tick Bare "$work/b$round")
  ratio=$(awk -v a="$q" -v b="$b" 'BEGIN { if (b > 0) printf "%.3f", a / b }')
  printf '%-6s %14s %14s %10s   (%s and %s ticks)\n' "$round" "$q" "$b" "$ratio" "$qn" "$bn"
  echo "$ratio" >>"$work/ratios"
done
echo "user-space instructions a tick, Quorvane / bare client: $(spread <"$work/ratios")"
