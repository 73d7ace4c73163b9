# Sourced by the measuring scripts: the CPU time of a process and of its
# whole tree, read so that nothing a thread or a child did is lost when it
# ends. A process's own user and system time (/proc/<pid>/stat) keeps the
# time of its threads that ended; the time of its children that ended and
# were waited for is its "children" time beside it. So a tree's CPU is, over
# its live processes, their own time and their ended children's, and a
# difference of two readings is what the tree used between them, whichever
# threads and processes came or went. Clock ticks of 10 ms: over a 20 s
# reading, 0.05 % of one core.

tick_ns=$((1000000000 / $(getconf CLK_TCK)))

# stat_fields <pid>: utime stime cutime cstime, in clock ticks (the fields
# after the command name, which may hold spaces); nothing once it is gone.
stat_fields() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo "${12} ${13} ${14} ${15}"
}

# process_ns <pid>: the process's own CPU in ns, its ended threads included.
process_ns() {
  local f
  f="$(stat_fields "$1")"
  [ -n "$f" ] || { echo 0; return; }
  set -- $f
  echo $((($1 + $2) * tick_ns))
}

# descendants <pid>: every live process below it, from the children that
# each of its threads started.
descendants() {
  local c
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$c"
    descendants "$c"
  done
}

# tree_ns <pid>: the CPU in ns of the process and all below it, the ended
# ones included.
tree_ns() {
  local sum=0 p f
  for p in "$1" $(descendants "$1"); do
    f="$(stat_fields "$p")"
    [ -n "$f" ] || continue
    set -- $f
    sum=$((sum + ($1 + $2 + $3 + $4) * tick_ns))
  done
  echo "$sum"
}

# cpu_sample <app pid> <x server pid>: native, X server and tree CPU in ns,
# and the time.
cpu_sample() {
  echo "$(process_ns "$1") $(process_ns "$2") $(tree_ns "$1") $(date +%s%N)"
}

# cpu_shares <sample before> <sample after>: native, X server, tree and web
# processes (the tree less the native process, within this one reading), in
# % of one core.
cpu_shares() {
  echo "$1 $2" | awk '{ wall = $8 - $4; native = $5 - $1; x = $6 - $2; tree = $7 - $3
    printf "%.4f %.4f %.4f %.4f\n", 100 * native / wall, 100 * x / wall, 100 * tree / wall, 100 * (tree - native) / wall }'
}
