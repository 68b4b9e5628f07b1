# The shared start of the project's scripts, sourced as their first command:
#   source "$(dirname "$0")/prelude.sh"
# Strict mode (a failing command, an unset variable or a failing stage of a
# pipe ends the script), and a failure says where it happened instead of
# ending the script silently. The working folder becomes the top of the
# tree, unless the script set keep_working_folder=1 before (a wrapper that
# runs a command given to it where it was called).
set -Eeuo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scripts_dir="$repo_root/scripts"
# Runs a command with a private Xvfb and openbox (see with-xserver.sh).
with_xserver="$scripts_dir/with-xserver.sh"
[ "${keep_working_folder:-0}" = 1 ] || cd "$repo_root"

# Ends the script with a message on standard error.
die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# The status is kept first: the message's own command substitution resets $?.
trap 'failed_status=$?; echo "$(basename "$0"): failed with status $failed_status at line $LINENO: $BASH_COMMAND" >&2' ERR
