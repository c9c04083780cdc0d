#!/usr/bin/env bash
# The fixture cases of scripts/test --windows (scripts/windows-fixture-cases), run without Wine:
# with no fixtures folder every fixture case is skipped with its message and nothing is copied,
# so that a clone of the repository alone runs the comparison of the demo; with the fixtures
# folder each project is copied with its media, and each session.
#
#   windows_fixture_cases.sh SOURCE_DIR [FIXTURES]
set -euo pipefail
source "$1/scripts/windows-fixture-cases"
fixtures=${2:-}
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# No fixtures folder: the messages, a success, nothing copied.
out=$(fixture_projects "$top/absent" "$top/projects"; fixture_sessions "$top/absent" "$top/sessions"
      echo "runs=${#fixture_runs[@]} sessions=${#fixture_session_names[@]}")
want="scripts/test --windows: the unity case skipped: $top/absent/rpp/UnityReaperParser__ReaperSession.RPP (or its media) is not there (the fixtures folder beside the repository, or KORRIN_FIXTURES)
scripts/test --windows: the noisefarm case skipped: $top/absent/rpp/noisefarm__test.RPP (or its media) is not there (the fixtures folder beside the repository, or KORRIN_FIXTURES)
scripts/test --windows: the TestPTX session skipped: $top/absent/ptx/TestPTX.ptx is not there (the fixtures folder beside the repository, or KORRIN_FIXTURES)
scripts/test --windows: the RegionTest session skipped: $top/absent/ptx/RegionTest.ptx is not there (the fixtures folder beside the repository, or KORRIN_FIXTURES)
runs=0 sessions=0"
[[ "$out" == "$want" ]] || fail "without fixtures the output was:
$out"
[[ ! -e "$top/projects" && ! -e "$top/sessions" ]] || fail "without fixtures something was made"

# A folder holding one project and one session only: those are copied, the others skipped.
mkdir -p "$top/some/rpp/noisefarm__media" "$top/some/ptx"
printf '<REAPER_PROJECT\n>\n' >"$top/some/rpp/noisefarm__test.RPP"
printf 'take' >"$top/some/rpp/noisefarm__media/take.wav"
printf 'session' >"$top/some/ptx/RegionTest.ptx"
out=$(fixture_projects "$top/some" "$top/p"; fixture_sessions "$top/some" "$top/s"
      echo "runs=${fixture_runs[*]} sessions=${fixture_session_names[*]}")
[[ "$out" == *"runs=noisefarm noisefarm__test.RPP sessions=RegionTest" ]] || fail "with part of the fixtures: $out"
[[ "$out" == *"the unity case skipped"* && "$out" == *"the TestPTX session skipped"* ]] ||
  fail "with part of the fixtures the skips were not said: $out"
cmp -s "$top/p/noisefarm/noisefarm__test.RPP" "$top/some/rpp/noisefarm__test.RPP" || fail "the project was not copied"
cmp -s "$top/p/noisefarm/take.wav" "$top/some/rpp/noisefarm__media/take.wav" || fail "its media were not copied"
cmp -s "$top/s/RegionTest.ptx" "$top/some/ptx/RegionTest.ptx" || fail "the session was not copied"
[[ ! -e "$top/p/unity" ]] || fail "a folder was made for the project that is not there"

# The real fixtures, where they are: every case copied.
if [[ -n "$fixtures" && -d "$fixtures" ]]; then
  out=$(fixture_projects "$fixtures" "$top/fp"; fixture_sessions "$fixtures" "$top/fs"
        echo "runs=${#fixture_runs[@]} sessions=${#fixture_session_names[@]}")
  [[ "$out" == "runs=2 sessions=2" ]] || fail "with the fixtures: $out"
  [[ -f "$top/fp/unity/UnityReaperParser__ReaperSession.RPP" && -f "$top/fs/TestPTX.ptx" ]] ||
    fail "the fixtures were not copied"
fi
exit $failed
