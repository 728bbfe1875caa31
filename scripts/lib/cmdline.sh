# The scripts' command-line conventions, sourced at the top of each (before any work); no
# command itself, so it lies in lib/, apart from them:
#   source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
# --help (or -h) prints the script's opening comment, its usage, on standard output; --version
# prints the project's version (the one of the top CMakeLists.txt, or in an installed tree the
# VERSION file beside the script); both exit 0. The script
# calls `cmdline_unknown ARG` for an argument it does not take: named on standard error, status 2;
# and `cmdline_folder PATH WHAT` for a folder it was given: its absolute path on standard output,
# or, when PATH is no folder, one line naming it on standard error (status 1).
cmdline_script=$1
shift
cmdline_name=$(basename "$cmdline_script")
for cmdline_arg in "$@"; do
  case $cmdline_arg in
    -h | --help)
      # The comment lines after the #! line, up to the first line that is not a comment.
      sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$cmdline_script"
      exit 0
      ;;
    --version)
      cmdline_dir=$(dirname "$cmdline_script")
      if [ -e "$cmdline_dir/../CMakeLists.txt" ]; then
        echo "$cmdline_name $(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$cmdline_dir/../CMakeLists.txt")"
      else
        echo "$cmdline_name $(cat "$cmdline_dir/VERSION")"
      fi
      exit 0
      ;;
  esac
done
cmdline_unknown() {
  echo "$cmdline_name: unknown argument '$1'" >&2
  echo "Try '$cmdline_name --help'." >&2
  exit 2
}
cmdline_folder() {
  if [ -d "$1" ]; then
    (cd "$1" && pwd)
  else
    echo "$cmdline_name: no $2 at '$1'" >&2
    return 1
  fi
}
