# What a process spent between two snapshots, thread by thread.
#   awk -v hz=CLK_TCK -f thread_cost.awk LABELS BEFORE AFTER
# LABELS: "TID<TAB>RANK<TAB>LABEL" lines (from thread_labels.awk; may be empty).
# BEFORE, AFTER: snapshots as run-bench.sh's snap() writes them, tab-separated:
#   P TICKS                              the whole process, utime + stime in
#                                        clock ticks, ended threads included
#   T TID NS VOLUNTARY INVOLUNTARY COMM  each thread: time on a CPU in
#                                        nanoseconds (schedstat), switches
# Prints, tab-separated, one line per label (threads of one label summed):
#   RANK LABEL NS SWITCHES INVOLUNTARY
# then a "total" line for the whole process. Threads that ended in between
# show as the label "ended threads", their CPU taken from the process's ticks
# (their switches are gone with them).
BEGIN { FS = "\t"; OFS = "\t" }
FILENAME == ARGV[1] { rank[$1] = $2; label[$1] = $3; next }
FILENAME == ARGV[2] && $1 == "P" { p0 = $2; next }
FILENAME == ARGV[2] && $1 == "T" { t0[$2] = $3; v0[$2] = $4; i0[$2] = $5; next }
FILENAME == ARGV[3] && $1 == "P" { p1 = $2; next }
FILENAME == ARGV[3] && $1 == "T" {
  tid = $2
  # a thread started after the labels were taken: the pool's are all alike
  l = (tid in label) ? label[tid] : ($6 == "Thread (pooled)" ? "Qt thread pool" : $6)
  r = (tid in rank) ? rank[tid] : ($6 == "Thread (pooled)" ? 6 : 8)
  alive[tid] = 1
  ns[l] += $3 - t0[tid]
  sw[l] += ($4 - v0[tid]) + ($5 - i0[tid])
  inv[l] += $5 - i0[tid]
  lrank[l] = r
  sumNs += $3 - t0[tid]; sumSw += ($4 - v0[tid]) + ($5 - i0[tid]); sumInv += $5 - i0[tid]
}
END {
  for (tid in t0) if (!(tid in alive)) ended = 1
  for (l in ns) print lrank[l], l, ns[l], sw[l], inv[l]
  if (ended) {
    gone = (p1 - p0) * 1e9 / hz - sumNs
    if (gone < 0) gone = 0
    print 9, "ended threads", gone, 0, 0
    sumNs += gone
  }
  print "total", "total", sumNs, sumSw, sumInv
}
