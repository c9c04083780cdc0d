#!/usr/bin/env bash
# Runs the command-line cases of one case file against faltrix, as a user would run it, and
# compares what the program did with what the case expects.
#
#   run_case.sh PROGRAM CASE_FILE
#
# A case file holds one or more cases, each beginning with a line "=== NAME" (lines before the
# first are comments). A case holds, one directive a line ('#' lines are comments):
#   setup-file: PATH        an empty file made in the run folder before the run
#   setup-dir: PATH         a folder made there before the run
#   setup-line: PATH=TEXT   the line TEXT (and a line feed) appended to the file PATH there
#   env: NAME=VALUE         a variable set for the run
#   args: A B C             arguments split at spaces
#   arg: ONE ARGUMENT       one argument, spaces and all (may be empty)
#   exit: N                 the exit code expected
# and then sections, each running to the next "--- " line or the end of the case:
#   --- stdout              standard output, exactly (absent: none)
#   --- stderr              standard error, exactly (absent: none)
#   --- after               what the run folder holds afterwards, one path a line, folders
#                           ending in "/" (absent: exactly what it held before the run)
#   --- end                 closes a section (blank lines at the end of a case are dropped,
#                           so a text that ends in an empty line closes with it)
# In arguments, variables and expected texts, <TMP> stands for the run folder. Each case runs
# in a fresh run folder, with no FALTRIX_ switches and no TEMP, TMP or TMPDIR set unless the
# case sets them.
set -u
prog=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
case_file=$2

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

# Runs the case held in the file $1; prints what differs; answers 0 when nothing does.
run_one() {
  local case_text=$1
  local work
  work=$(mktemp -d "$top/case.XXXXXX")
  mkdir "$work/run"
  local run
  run=$(cd "$work/run" && pwd -P)

  local args=() envs=() expect_exit="" section="" line key value split have_after=0
  : >"$work/want.stdout"
  : >"$work/want.stderr"

  while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line == "--- "* ]]; then
      section=${line#--- }
      case $section in
        stdout | stderr) : >"$work/want.$section" ;;
        after) have_after=1; : >"$work/want.after" ;;
        end) section="" ;;
        *) echo "unknown section: $line"; return 1 ;;
      esac
      continue
    fi
    if [[ -n $section ]]; then
      printf '%s\n' "${line//<TMP>/$run}" >>"$work/want.$section"
      continue
    fi
    [[ -z $line || $line == "#"* ]] && continue
    key=${line%%:*}
    value=${line#*: }
    [[ $line == "$key:" ]] && value=""
    value=${value//<TMP>/$run}
    case $key in
      setup-file) mkdir -p "$(dirname "$run/$value")"; : >"$run/$value" ;;
      setup-dir) mkdir -p "$run/$value" ;;
      setup-line) mkdir -p "$(dirname "$run/${value%%=*}")"; printf '%s\n' "${value#*=}" >>"$run/${value%%=*}" ;;
      env) envs+=("$value") ;;
      args) read -r -a split <<<"$value"; args+=("${split[@]}") ;;
      arg) args+=("$value") ;;
      exit) expect_exit=$value ;;
      *) echo "unknown directive: $line"; return 1 ;;
    esac
  done <"$case_text"

  if [[ -z $expect_exit ]]; then
    echo "the case gives no exit code"
    return 1
  fi

  list_tree() {
    (cd "$run" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort)
  }

  [[ $have_after == 1 ]] || list_tree >"$work/want.after"

  unset_list=(-u TEMP -u TMP -u TMPDIR)
  while IFS= read -r name; do unset_list+=(-u "$name"); done < <(compgen -e | grep '^FALTRIX_' || true)

  (cd "$run" && env "${unset_list[@]}" "${envs[@]}" "$prog" "${args[@]}" \
    >"$work/got.stdout" 2>"$work/got.stderr")
  got_exit=$?
  list_tree >"$work/got.after"

  failed=0
  if [[ $got_exit != "$expect_exit" ]]; then
    echo "exit code: expected $expect_exit, got $got_exit"
    failed=1
  fi
  for part in stdout stderr after; do
    if ! cmp -s "$work/want.$part" "$work/got.$part"; then
      echo "$part differs (expected first, <TMP> is $run):"
      diff "$work/want.$part" "$work/got.$part"
      failed=1
    fi
  done
  return $failed
}

# Split the file into its cases and run each.
names=()
count=0
while IFS= read -r line || [[ -n $line ]]; do
  if [[ $line == "=== "* ]]; then
    count=$((count + 1))
    names+=("${line#=== }")
    : >"$top/text.$count"
    continue
  fi
  ((count > 0)) && printf '%s\n' "$line" >>"$top/text.$count"
done <"$case_file"
# Blank lines that end a case only separate it from the next one.
for ((i = 1; i <= count; i++)); do
  printf '%s\n' "$(cat "$top/text.$i")" >"$top/text.$i.trim"
  mv "$top/text.$i.trim" "$top/text.$i"
done

if ((count == 0)); then
  echo "no case in $case_file"
  exit 1
fi
status=0
for ((i = 1; i <= count; i++)); do
  if ! out=$(run_one "$top/text.$i" 2>&1); then
    echo "FAILED: ${names[i - 1]}"
    printf '%s\n' "$out"
    status=1
  else
    echo "ok: ${names[i - 1]}"
  fi
done
exit $status
