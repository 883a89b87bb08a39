# Names the threads of a running QuembaBalanca for the cost tables.
#   awk -v pid=PID -v own=COMM -f thread_labels.awk TASKS
# TASKS: "TID<TAB>WCHAN<TAB>COMM" for each thread, taken while the program is
# idle. Prints "TID<TAB>RANK<TAB>LABEL" (RANK orders the rows of the tables).
#
# All of the program's own threads carry its name (COMM), so they are told
# apart by the order they are started in (lower thread ids first):
# src/app/startup.cpp starts the background work, then the channel for later
# starts; src/ui/app_shell.cpp then has the weighing service start its worker,
# the endpoint its I/O thread and, last, the watcher for the system's end
# request. Where each one waits when idle confirms the order; when it does
# not (the code changed), the threads keep neutral labels with that place.
BEGIN { FS = "\t"; OFS = "\t" }
{ tid[NR] = $1 + 0; wchan[NR] = $2; comm[NR] = $3 }
END {
  n = NR
  # by thread id
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && tid[j - 1] > tid[j]; j--) {
      t = tid[j]; tid[j] = tid[j - 1]; tid[j - 1] = t
      t = wchan[j]; wchan[j] = wchan[j - 1]; wchan[j - 1] = t
      t = comm[j]; comm[j] = comm[j - 1]; comm[j - 1] = t
    }
  split("background work|instance channel|weighing worker|web I/O (Beast)|end-request watcher", role, "|")
  split("3|4|2|1|5", roleRank, "|")
  split("futex|poll|futex|epoll|pipe", waitsIn, "|")
  k = 0; matches = 1
  for (i = 1; i <= n; i++) {
    if (tid[i] == pid || comm[i] != own) continue
    ++k
    if (k > 5 || index(wchan[i], waitsIn[k]) == 0) matches = 0
  }
  if (k != 5) matches = 0
  k = 0
  for (i = 1; i <= n; i++) {
    if (tid[i] == pid) { print tid[i], 0, "main (Qt event loop)"; continue }
    if (comm[i] == own) {
      ++k
      if (matches) print tid[i], roleRank[k], role[k]
      else print tid[i], 7, "own thread " k " (idle in " wchan[i] ")"
      continue
    }
    if (comm[i] == "Thread (pooled)") { print tid[i], 6, "Qt thread pool"; continue }
    print tid[i], 7, comm[i]
  }
}
