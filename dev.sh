#!/usr/bin/env bash
# Frametide's one entry point for building, running and testing on Debian 12.
#   ./dev.sh run    install what is missing, build, and open the application
#   ./dev.sh test   install what is missing, build, and run every test: the test suite, the
#                   suite again under Address and UndefinedBehavior sanitizers, and the fuzzers
#   ./dev.sh bench [runs]
#                   install what is missing, build, and run the benchmarks, offscreen and on an
#                   X server (the session's, or an Xvfb of its own); fails if a target is missed
set -euo pipefail
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 4)
FUZZ_SECONDS=${FRAMETIDE_FUZZ_SECONDS:-60}

BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev libgl-dev libjpeg-dev
                libavcodec-dev libavformat-dev libswscale-dev libavutil-dev)
TEST_PACKAGES=(libgtest-dev clang libclang-rt-14-dev locales)
BENCH_PACKAGES=(xvfb ffmpeg)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "missing packages: ${missing[*]}" >&2
      echo "install them as root with: apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  rm -f "$LOGS/install.log"
  echo "updating the package lists (apt-get update, usually under half a minute)"
  quietly install "${sudo[@]}" apt-get update -qq
  echo "installing ${missing[*]} (with the downloads, up to about 2 min)"
  quietly install "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq "${missing[@]}"
}

# What each step prints goes to a log of its own under build-logs/, shown only when the step
# fails, so that a green run ends with its verdict in view.
LOGS=$PWD/build-logs
quietly() {  # quietly <log name> <command...>
  local name=$1 status=0
  shift
  mkdir -p "$LOGS"
  "$@" >>"$LOGS/$name.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  show_log "$name" >&2
  echo "failed ($status): $* (whole log: build-logs/$name.log)" >&2
  exit "$status"
}

# A failed step's log, without the lines of the tests that passed and the fuzzer's progress
# and suggested dictionary.
show_log() {  # show_log <log name>
  local log=$LOGS/$1.log
  echo "---- build-logs/$1.log"
  case "$1" in
    *-tests) grep -v -E '^ +Start +[0-9]+: |\.\.\. +Passed +[0-9.]+ sec$' "$log" || true ;;
    fuzz-*) grep -v -E '^#[0-9]+\b|^\s+NEW_FUNC|^"[^"]*" # Uses: ' "$log" || true ;;
    *) cat "$log" ;;
  esac
}

# Configures and builds after a line that says what, and how long it takes; the build's own
# percentage follows on fd 3.
build() {  # build <dir> <what, and how long> [cmake options...]
  local dir=$1
  echo "building $2"
  shift 2
  rm -f "$LOGS/$dir.log"
  quietly "$dir" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  quietly "$dir" with_progress cmake --build "$dir" -j "$JOBS" 3>&1
}

# Passes a build's output on, and shows on fd 3 the percentage cmake reaches: on one line
# rewritten in place on a terminal, otherwise a line at each quarter, as in a CI log.
with_progress() {  # with_progress <command...>
  "$@" 2>&1 3>&- | {
    local line shown=0 percent step=25
    [ -t 3 ] && step=1
    while IFS= read -r line || [ -n "$line" ]; do
      printf '%s\n' "$line"
      [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
      percent=$((BASH_REMATCH[1] / step * step))
      [ "$percent" -gt "$shown" ] || continue
      shown=$percent
      if [ "$step" -eq 1 ]; then
        printf '\r  %d%% built' "$percent" >&3
      else
        printf '  %d%% built\n' "$percent" >&3
      fi
    done
    if [ "$step" -eq 1 ]; then printf '\r\033[K' >&3; fi
  }
}

# Things to undo when the script ends, however it ends: names of functions, run in turn.
ON_EXIT=()
run_on_exit() {
  local f
  for f in "${ON_EXIT[@]}"; do "$f" || true; done
}
trap run_on_exit EXIT

XVFB_PID=
stop_xvfb() {
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
}

# Sets X_DISPLAY to an X server to measure on: the session's when it answers, else an Xvfb of
# our own on a free display, stopped when the script ends.
start_x_server() {
  if [ -n "${DISPLAY:-}" ] &&
     QT_QPA_PLATFORM=xcb timeout 20 build-bench/out/bare_window >/dev/null 2>&1; then
    X_DISPLAY=$DISPLAY
    return
  fi
  local log=build-bench/xvfb.log ready=build-bench/xvfb.display
  : >"$ready"
  # Xvfb picks a free display and writes its number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >"$log" 2>&1 &
  XVFB_PID=$!
  ON_EXIT+=(stop_xvfb)
  for _ in $(seq 200); do
    [ -s "$ready" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  local number
  number=$(cat "$ready")
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  X_DISPLAY=":$number"
}

# Runs one benchmark, which prints its own figures and verdicts; a missed target is remembered.
MISSED=()
bench() {  # bench <title> <how long> <command...>
  local title=$1
  echo "== $title ($2)"
  shift 2
  "$@" || MISSED+=("$title")
}

# Runs the suite with its output in the build's log, then prints ctest's closing line and
# keeps it for the summary.
SUMMARY=()
run_tests() {  # run_tests <dir> <title>
  local dir=$1
  rm -f "$LOGS/$dir-tests.log"
  QT_QPA_PLATFORM=offscreen quietly "$dir-tests" \
    ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 120
  local verdict
  verdict=$(grep -E '^[0-9]+% tests passed' "$LOGS/$dir-tests.log" | tail -n 1)
  echo "$verdict"
  SUMMARY+=("$2 ($dir):" "$verdict")
}

FUZZ_CORPORA=()
FUZZ_PIDS=()
stop_fuzzers() {
  [ ${#FUZZ_PIDS[@]} -eq 0 ] || kill "${FUZZ_PIDS[@]}" 2>/dev/null
  rm -rf "${FUZZ_CORPORA[@]}"
}

# Runs the fuzzers side by side for FUZZ_SECONDS, each on a copy of its seed corpus and with its
# dictionary if it has one. Their statistics and suggested dictionaries stay in a log per
# fuzzer unless one finds something, and so does the input that made it fail; the time and
# number of inputs each ran go into the summary.
run_fuzzers() {  # run_fuzzers <name> <title> [<name> <title>]...
  local names=() titles=() name corpus dictionary
  ON_EXIT+=(stop_fuzzers)
  mkdir -p "$LOGS"
  while [ $# -gt 0 ]; do
    name=$1
    names+=("$1")
    titles+=("$2")
    shift 2
    corpus=$(mktemp -d)
    FUZZ_CORPORA+=("$corpus")
    cp "fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
    dictionary=()
    [ -f "fuzz/$name.dict" ] && dictionary=(-dict="fuzz/$name.dict")
    "build-sanitize/out/${name}_fuzz" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
      -artifact_prefix="$LOGS/fuzz-$name-" "${dictionary[@]}" "$corpus" \
      >"$LOGS/fuzz-$name.log" 2>&1 &
    FUZZ_PIDS+=($!)
  done
  local i status failed=0 ran
  for i in "${!names[@]}"; do
    name=${names[$i]}
    status=0
    wait "${FUZZ_PIDS[$i]}" || status=$?
    if [ "$status" -ne 0 ]; then
      show_log "fuzz-$name" >&2
      echo "failed ($status): fuzzing ${titles[$i]} (whole log: build-logs/fuzz-$name.log)" >&2
      failed=$status
      continue
    fi
    ran=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2s, \1 runs/p' \
      "$LOGS/fuzz-$name.log" | tail -n 1)
    ran=${ran:-${FUZZ_SECONDS}s, an unknown number of runs}
    SUMMARY+=("fuzzing ${titles[$i]}: $ran, no crash and no sanitizer report")
    echo "${SUMMARY[-1]}"
  done
  FUZZ_PIDS=()
  [ "$failed" -eq 0 ] || exit "$failed"
}

case "${1:-}" in
  run)
    install_missing "${BUILD_PACKAGES[@]}"
    build build "the application (first time about 1.5 min, then seconds)" \
      -DFRAMETIDE_TESTS=OFF -DFRAMETIDE_BENCH=OFF
    exec build/out/frametide
    ;;
  test)
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    echo "== tests"
    build build "the application and its tests (first time about 3 min, then seconds)" \
      -DFRAMETIDE_TESTS=ON -DFRAMETIDE_BENCH=OFF
    echo "running the tests (about 15 s)"
    run_tests build "tests"
    echo "== tests under Address and UndefinedBehavior sanitizers"
    CC=clang CXX=clang++ build build-sanitize \
      "with clang and the sanitizers (first time about 2 min, then seconds)" \
      -DFRAMETIDE_SANITIZE=ON -DFRAMETIDE_FUZZ=ON -DFRAMETIDE_BENCH=OFF
    echo "running the tests (about 20 s)"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      run_tests build-sanitize "tests under Address and UndefinedBehavior sanitizers"
    echo "== fuzzing for ${FUZZ_SECONDS}s, side by side: the property-list reader and the HTTP" \
      "response parser"
    run_fuzzers property_list "the property-list reader" http_response "the HTTP response parser"
    echo "== summary"
    printf '%s\n' "${SUMMARY[@]}"
    ;;
  bench)
    install_missing "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build build-bench "the benchmarks in Release (first time about 1.5 min, then seconds)" \
      -DFRAMETIDE_TESTS=OFF -DFRAMETIDE_BENCH=ON -DCMAKE_BUILD_TYPE=Release
    out=build-bench/out
    startup=("$out/frametide_probe" "$out/plain_window" "$out/bare_window" "${2:-15}")
    start_x_server
    bench "start-up, offscreen" "about 30 s" env QT_QPA_PLATFORM=offscreen \
      "$out/startup_bench" "${startup[@]}"
    bench "start-up, X server $X_DISPLAY" "about 30 s" \
      env QT_QPA_PLATFORM=xcb DISPLAY="$X_DISPLAY" "$out/startup_bench" "${startup[@]}"
    bench "capture soak" "about 1 min" env QT_QPA_PLATFORM=offscreen "$out/capture_soak"
    bench "movie against ffmpeg" "about 15 min" env QT_QPA_PLATFORM=offscreen "$out/movie_bench" \
      "$out/movie_bench_driver"
    if [ ${#MISSED[@]} -gt 0 ]; then
      printf 'target missed: %s\n' "${MISSED[@]}" >&2
      exit 1
    fi
    echo "every benchmark met its targets"
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
