# The figures of run-bench.sh's repetitions as Markdown tables, program and
# Node.js bridge side by side.
#   LC_ALL=C sort -t "<TAB>" -s -k1,1 -k2,2 RECORDS | awk -f cost_table.awk
# RECORDS: "TABLE<TAB>ORDER<TAB>MEASURE<TAB>FORMAT<TAB>SIDE<TAB>REP<TAB>VALUE"
# lines; SIDE is "qb" (the program) or "node"; TABLE's first word only sorts
# the tables. A row prints the smallest and largest value over the
# repetitions and the same for the ratio program / Node, taken repetition by
# repetition. Rows whose ORDER has a "-" break their parent row down thread by
# thread; those that stayed at 0 in every repetition are folded into one
# "did nothing" row.
BEGIN { FS = "\t" }
{
  key = $1 SUBSEP $2 SUBSEP $3
  if (!(key in seen)) {
    seen[key] = ++nk
    table[nk] = $1; order[nk] = $2; measure[nk] = $3; format[nk] = $4
  }
  value[seen[key], $5, $6] = $7
  reps[$6] = 1
}

function range(k, side,    r, lo, hi, n, a, b) {
  n = 0
  for (r in reps) {
    if (!((k, side, r) in value)) continue
    if (n++ == 0 || value[k, side, r] + 0 < lo) lo = value[k, side, r] + 0
    if (n == 1 || value[k, side, r] + 0 > hi) hi = value[k, side, r] + 0
  }
  if (n == 0) return "-"
  a = sprintf(format[k], lo); b = sprintf(format[k], hi)
  return a == b ? a : a "–" b
}

function ratio(k,    r, lo, hi, n, x, a, b) {
  n = 0
  for (r in reps) {
    if (!((k, "qb", r) in value) || !((k, "node", r) in value) || value[k, "node", r] + 0 == 0) continue
    x = value[k, "qb", r] / value[k, "node", r]
    if (n++ == 0 || x < lo) lo = x
    if (n == 1 || x > hi) hi = x
  }
  if (n == 0) return "-"
  a = sprintf("%.2f", lo); b = sprintf("%.2f", hi)
  return a == b ? a : a "–" b
}

function most(k, side,    r, hi) {
  hi = 0
  for (r in reps) if ((k, side, r) in value && value[k, side, r] + 0 > hi) hi = value[k, side, r] + 0
  return hi
}

function flush_idle() {
  if (idle != "") printf "| %s | %s | | |\n", "  · did nothing: " idle, "0"
  idle = ""
}

END {
  for (k = 1; k <= nk; k++) {
    parent = order[k]; sub(/-.*/, "", parent)
    if (parent != group) { flush_idle(); group = parent }
    if (table[k] != current) {
      current = table[k]
      title = current; sub(/^[^ ]* /, "", title)
      printf "\n%s\n\n| measure | program | Node bridge | program / Node |\n|---|---:|---:|---:|\n", title
    }
    if (order[k] ~ /-/ && most(k, "qb") == 0 && most(k, "node") == 0) {
      idle = idle (idle == "" ? "" : ", ") measure[k]
      continue
    }
    label = order[k] ~ /-/ ? "  · " measure[k] : measure[k]
    printf "| %s | %s | %s | %s |\n", label, range(k, "qb"), range(k, "node"), ratio(k)
  }
  flush_idle()
}
