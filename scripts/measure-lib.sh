# Shell functions shared by scripts/figures.sh and scripts/soak.sh: start a
# program with the run time's traces switched on, and read its figures from
# /proc. Meant to be sourced, with $bin_dir set to the folder of the programs.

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

# Waits up to $2 seconds for the file $1 to hold a line; fails otherwise.
wait_for_line() {
  local file=$1 limit=$2 waited=0
  while [ ! -s "$file" ]; do
    sleep 0.01
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 100)) ] && return 1
  done
  return 0
}

# The ticks trace is written out in batches (once a second). Waits up to $3
# seconds for the trace $1 to hold $2 ticks (a warm-up counted in frames
# drawn); fails otherwise.
wait_for_ticks() {
  local file=$1 count=$2 limit=$3 waited=0
  until [ -f "$file" ] && [ "$(wc -l <"$file")" -ge "$count" ]; do
    sleep 0.01
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 100)) ] && return 1
  done
  return 0
}

# Waits up to $3 seconds for the ticks trace $1 to hold a tick at or after
# the moment $2 (seconds, the clock of /proc/uptime), so that every tick
# before it has been written out; fails otherwise.
wait_for_tick_after() {
  local file=$1 moment=$2 limit=$3 waited=0
  until awk -v a="$moment" '$1 >= a * 1000000 { found = 1; exit } END { exit !found }' "$file" 2>/dev/null; do
    sleep 0.01
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 100)) ] && return 1
  done
  return 0
}

# CPU time of process $1 so far (user + system), in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# A field of /proc/$1/status in kB (VmHWM, VmRSS).
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# Seconds since some fixed moment, with microseconds (wall clock).
now_seconds() { echo "$EPOCHREALTIME"; }

clock_ticks_per_second=$(getconf CLK_TCK)
