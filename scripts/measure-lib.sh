# Shell functions shared by the figure scripts: start a program with the
# run time's traces switched on, wait for what its traces show, and read its
# figures from /proc. Meant to be sourced, with $bin_dir set to the folder of the programs.

# Starts $1 (Quorvane or QuorvaneWindow; further arguments are its own) in the background with a fresh
# drive c: folder and the traces written into the folder $2. The wall-clock
# start time (microseconds) is taken by the shell right before it replaces
# itself with the program, and written to $2/start. Sets $started_pid.
start_traced() {
  local name=$1 dir=$2
  mkdir -p "$dir/drive_c"
  QUORVANE_DRIVE_C="$dir/drive_c" \
  QUORVANE_TRACE_FIRST_PAINT="$dir/first-paint" \
  QUORVANE_TRACE_TICKS="$dir/ticks" \
    bash -c 't=$EPOCHREALTIME; echo "${t/./}" > "$1"; exec "${@:2}"' _ "$dir/start" "$bin_dir/$name" "${@:3}" \
    >"$dir/stdout" 2>"$dir/stderr" &
  started_pid=$!
}

# Ends the program $1 and waits for it.
stop_program() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Runs the rest of the arguments as a command every 10 ms until it
# succeeds, for up to $1 seconds; fails otherwise.
poll_until() {
  local limit=$1 waited=0
  shift
  until "$@"; do
    sleep 0.01
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 100)) ] && return 1
  done
  return 0
}

# Waits up to $2 seconds for the file $1 to hold a line; fails otherwise.
wait_for_line() { poll_until "$2" test -s "$1"; }

# Whether the trace $1 holds $2 lines.
trace_holds() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# The ticks trace is written out in batches (once a second). Waits up to $3
# seconds for the trace $1 to hold $2 ticks (a warm-up counted in frames
# drawn); fails otherwise.
wait_for_ticks() { poll_until "$3" trace_holds "$1" "$2"; }

# Whether the ticks trace $1 holds a tick at or after the moment $2. (A
# trace written under Wine ends its lines with CR LF: "+ 0" reads the time
# as a number, where mawk would compare a large one with its CR as text.)
traced_since() { awk -v a="$2" '$1 + 0 >= a * 1000000 { found = 1; exit } END { exit !found }' "$1" 2>/dev/null; }

# The ticks of the trace $1 from the moment $2 up to the moment $3 (seconds).
ticks_between() { awk -v a="$2" -v b="$3" '{ t = $1 + 0 } t >= a * 1000000 && t < b * 1000000 { n++ } END { print n + 0 }' "$1"; }

# Waits up to $3 seconds for the ticks trace $1 to hold a tick at or after
# the moment $2 (seconds, the clock of /proc/uptime), so that every tick
# before it has been written out; fails otherwise.
wait_for_tick_after() { poll_until "$3" traced_since "$1" "$2"; }

# Seconds since boot: the clock of the ticks traces.
uptime_seconds() { awk '{ print $1 }' /proc/uptime; }

# The measured stretch of a program that writes the ticks trace $1: it ends
# once the trace holds a tick $2 seconds or more from now, that is once the
# program has drawn through it. The trace is written out once a second, so
# the stretch may run up to a second longer; the figures are taken over the
# time it really took. Fails if the program stops ticking.
run_stretch() { wait_for_tick_after "$1" "$(awk -v s="$2" '{ print $1 + s }' /proc/uptime)" $(($2 + 10)); }

# The median, smallest and largest of the numbers on standard input, one a
# line, and how many there are: "m a b n" (nothing for none). The median is
# the middle number, or the mean of the two middle ones: the one meaning of
# a median in these scripts.
summarise() {
  sort -g | awk '{ v[NR] = $1 } END {
      if (NR == 0) exit
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      print m, v[1], v[NR], NR }'
}

# The median of the numbers on standard input (nothing for none).
median() { summarise | awk '{ print $1 }'; }

# Median, minimum and maximum of the numbers on standard input: "m (a .. b)"
# ("-" for none, the number alone for one).
spread() {
  summarise | awk '{ if ($4 == 1) printf "%s", $1; else printf "%s (%s .. %s)", $1, $2, $3 }
                   END { if (NR == 0) print "-" }'
}

# Runs the calling script ("$0" "$@") again on a private Xvfb with openbox
# (scripts/with-xserver.sh), unless it runs on one already.
rerun_on_private_xserver() {
  [ -n "${QUORVANE_ON_PRIVATE_XSERVER:-}" ] || QUORVANE_ON_PRIVATE_XSERVER=1 exec scripts/with-xserver.sh "$@"
}

# CPU time of process $1 so far (user + system), in clock ticks; 0 for a
# process that is not there.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# CPU time of every thread of the processes given so far, in nanoseconds
# (the scheduler's own account: /proc's clock ticks are too coarse for a
# few seconds of a light program).
cpu_ns() {
  local p
  for p in "$@"; do cat /proc/"$p"/task/*/schedstat 2>/dev/null || true; done | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# A field of /proc/$1/status in kB (VmHWM, VmRSS).
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# Seconds since some fixed moment, with microseconds (wall clock).
now_seconds() { echo "$EPOCHREALTIME"; }

clock_ticks_per_second=$(getconf CLK_TCK)

# A Wine prefix of its own in a new temporary folder ($work, named after
# $1), never ~/.wine, with Wine's menu builder kept out; the folder and
# Wine's server go when the script ends.
temporary_wine_prefix() {
  work=$(mktemp -d "/tmp/quorvane-$1-XXXXXX")
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
}
