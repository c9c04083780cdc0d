#!/usr/bin/env bash
# Two builds side by side on the shared fixtures: the CPU time (user + system) of faltrix on the
# fixture projects that hold a ReaEQ, and of morvent on the fixture sessions that hold EQ3 inserts
# and on the sessions the NEW faltrix writes of those projects, run by turns (each repetition
# runs every input with both builds, the old one first in odd repetitions and the new one first
# in even ones), with the median of the repetitions and the ratio new / old per input and per
# program. Not a test: run by hand (bench/README.md holds its figures).
#
#   bench/side_by_side.sh OLD_BUILD NEW_BUILD [REPETITIONS]
#
# OLD_BUILD and NEW_BUILD are build folders holding faltrix, morvent and zelbrin (with their data
# files), as scripts/build makes them. REPETITIONS defaults to 7; each repetition times
# SIDE_INNER (default 5) runs of an input together. With SIDE_CALLGRIND=1 each input
# is also run once per build under valgrind's callgrind, and the instruction counts and their
# ratio are printed (repeatable where CPU time on a shared machine is not). The fixtures are read
# from $KORRIN_FIXTURES, else the shared folder beside the checkout, else /work/shared/fixtures;
# nothing is written there (every output goes to a temporary folder, removed at the end).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 2 ]]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
reps=${3:-7}
inner=${SIDE_INNER:-5}
for b in "$old" "$new"; do
  for p in faltrix morvent; do
    [[ -x "$b/$p" ]] || { echo "no $p in $b" >&2; exit 2; }
  done
done
fixtures=${KORRIN_FIXTURES:-}
if [[ -z "$fixtures" ]]; then
  if [[ -d "$here/../shared/fixtures" ]]; then fixtures=$(cd "$here/../shared/fixtures" && pwd); else fixtures=/work/shared/fixtures; fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs: projects holding a ReaEQ; sessions holding EQ3 inserts (morvent writes a stand-in
# ReaEQ named for an EQ3 of each; a session's backups are left out); the sessions the new
# faltrix writes of those projects.
projects=()
while IFS= read -r -d '' f; do
  if grep -q 'ReaEQ (Cockos)' "$f"; then projects+=("$f"); fi
done < <(find "$fixtures/rpp" -maxdepth 1 -type f \( -name '*.rpp' -o -name '*.RPP' \) -print0 | sort -z)
sessions=()
while IFS= read -r -d '' f; do
  rm -f "$work/probe.rpp"
  if "$new/morvent" "$f" -o "$work/probe.rpp" >/dev/null 2>&1 && grep -q '"EQ3 [17]-Band (ReaEQ)"' "$work/probe.rpp"; then
    sessions+=("$f")
  fi
done < <(find "$fixtures/ptx" -type f -name '*.ptx' -not -path '*/Session File Backups/*' -print0 | sort -z)
written=()
for p in "${projects[@]}"; do
  name=$(basename "$p"); name=${name%.*}; name=${name//[^A-Za-z0-9_-]/_}
  if "$new/faltrix" "$p" -o "$work/written/$name" >/dev/null 2>&1 && [[ -f "$work/written/$name/$name.ptx" ]]; then
    written+=("$work/written/$name/$name.ptx")
  fi
done

# The CPU seconds (user + system) of one run, as the mean of $inner runs timed together (the
# clock counts in hundredths of a second, and a run of a small project takes a few of them).
cpu_of() {
  local out=$1 program=$2 input=$3 output=$4
  /usr/bin/time -f '%U %S' -o "$work/time" bash -c '
    for ((k = 0; k < $1; k++)); do rm -rf "$4"; "$2" "$3" -o "$4" >/dev/null 2>&1 || true; done
    rm -rf "$4"' timed "$inner" "$program" "$input" "$output" || true
  awk -v n="$inner" '{printf "%.4f\n", ($1 + $2) / n}' "$work/time" >>"$out"
}
run_faltrix() { cpu_of "$1" "$2/faltrix" "$3" "$work/out"; }
run_morvent() { cpu_of "$1" "$2/morvent" "$3" "$work/out.rpp"; }

median() { sort -n "$1" | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -a groups=("faltrix:projects with a ReaEQ" "morvent:sessions with EQ3 inserts" "morvent:sessions faltrix writes of those projects")
inputs_of() {
  case $1 in
    0) printf '%s\0' "${projects[@]}" ;;
    1) printf '%s\0' "${sessions[@]}" ;;
    2) printf '%s\0' "${written[@]}" ;;
  esac
}

echo "old: $old"
echo "new: $new"
echo "$reps repetitions of $inner runs each, by turns; CPU seconds (user + system) a run, median per input"
for g in 0 1 2; do
  program=${groups[$g]%%:*}
  mapfile -d '' list < <(inputs_of "$g")
  [[ ${#list[@]} -gt 0 ]] || continue
  for ((r = 1; r <= reps; r++)); do
    for i in "${!list[@]}"; do
      if ((r % 2)); then order=(old new); else order=(new old); fi
      for side in "${order[@]}"; do
        build=$old
        [[ $side == new ]] && build=$new
        "run_$program" "$work/$g.$i.$side" "$build" "${list[$i]}"
      done
    done
  done
  echo
  echo "${groups[$g]#*:} ($program, ${#list[@]}):"
  sum_old=0
  sum_new=0
  for i in "${!list[@]}"; do
    o=$(median "$work/$g.$i.old")
    n=$(median "$work/$g.$i.new")
    sum_old=$(awk -v a="$sum_old" -v b="$o" 'BEGIN {printf "%.4f", a + b}')
    sum_new=$(awk -v a="$sum_new" -v b="$n" 'BEGIN {printf "%.4f", a + b}')
    awk -v o="$o" -v n="$n" -v f="$(basename "${list[$i]}")" \
      'BEGIN {printf "  %-50s old %8.4f s  new %8.4f s  ratio %s\n", f, o, n, (o > 0 ? sprintf("%.3f", n / o) : "-")}'
  done
  awk -v o="$sum_old" -v n="$sum_new" -v p="$program" \
    'BEGIN {printf "  %-50s old %8.4f s  new %8.4f s  ratio %s\n", "all (" p ")", o, n, (o > 0 ? sprintf("%.3f", n / o) : "-")}'
done

if [[ ${SIDE_CALLGRIND:-0} == 1 ]]; then
  command -v valgrind >/dev/null || { echo "no valgrind" >&2; exit 0; }
  echo
  echo "instructions (valgrind --tool=callgrind), one run each:"
  ir_of() {
    local log=$work/cg.log
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$log" || true
    rm -rf "$work/out" "$work/out.rpp"
    awk '/Collected/ {print $4}' "$log"
  }
  for g in 0 1 2; do
    program=${groups[$g]%%:*}
    mapfile -d '' list < <(inputs_of "$g")
    total_old=0
    total_new=0
    for i in "${!list[@]}"; do
      if [[ $program == faltrix ]]; then
        o=$(ir_of "$old/faltrix" "${list[$i]}" -o "$work/out")
        n=$(ir_of "$new/faltrix" "${list[$i]}" -o "$work/out")
      else
        o=$(ir_of "$old/morvent" "${list[$i]}" -o "$work/out.rpp")
        n=$(ir_of "$new/morvent" "${list[$i]}" -o "$work/out.rpp")
      fi
      total_old=$((total_old + o))
      total_new=$((total_new + n))
      awk -v o="$o" -v n="$n" -v f="$(basename "${list[$i]}")" \
        'BEGIN {printf "  %-50s old %14.0f  new %14.0f  ratio %.3f\n", f, o, n, n / o}'
    done
    [[ $total_old -gt 0 ]] && awk -v o="$total_old" -v n="$total_new" -v t="${groups[$g]#*:}" \
      'BEGIN {printf "  %-50s old %14.0f  new %14.0f  ratio %.3f\n", "all: " t, o, n, n / o}'
  done
fi
