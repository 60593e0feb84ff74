# The bridge's CPU while a command runs, for the bridge's benches (sourced).
#   cpu_over WHAT COMMAND...   prints the CPU seconds and the share of one core
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$bridge_pid/stat"; }
cpu_over() {
  local t0 t1 start end
  t0=$(ticks); start=$(date +%s.%N)
  "${@:2}"
  t1=$(ticks); end=$(date +%s.%N)
  awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$start" -v s1="$end" -v what="$1" 'BEGIN {
    wall = s1 - s0; printf "bridge CPU %s over %.1f s: %.2f s = %.2f %% of one core\n", what, wall, t / hz, 100 * t / hz / wall }'
}
