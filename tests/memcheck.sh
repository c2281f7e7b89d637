#!/bin/sh
# Runs the test suite of a build under Valgrind's memcheck: every test program, and
# every program of the build that the tests start (through SHAPETOOLS_RUN_WRAPPER).
# Any memory error or leak fails the test that met it (exit status 99 of the
# program or of the test program); the Valgrind logs are kept.
#
# Usage: tests/memcheck.sh BUILD_DIR [LOG_DIR [JOBS]]
# BUILD_DIR is a plain build (no sanitizers). LOG_DIR defaults to BUILD_DIR/memcheck.
set -eu
build=$(cd "$1" && pwd)
logs=${2:-$build/memcheck}
jobs=${3:-2}
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
rm -f "$logs"/*.log "$logs"/*.out

options="--quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect"

# The wrapper: the build's own programs under Valgrind, anything else (a shell,
# setpriv, ImageMagick, the helper that crashes on purpose) as it is.
wrapper="$logs/wrap.sh"
cat >"$wrapper" <<WRAP
#!/bin/sh
case "\$1" in
  "$build"/tests/helper_program) exec "\$@" ;;
  "$build"/*) exec valgrind $options --log-file="$logs/program-%p.log" "\$@" ;;
  *) exec "\$@" ;;
esac
WRAP
chmod +x "$wrapper"

export SHAPETOOLS_RUN_WRAPPER="$wrapper"
export SHAPETOOLS_TIME_SCALE=40
"$build/fuzz/make_fuzz_corpus" "$logs/corpus"

# One line per test program: its name and the command that runs it.
{
  for t in "$build"/tests/*_test; do echo "$(basename "$t") $t"; done
  for r in "$build"/fuzz/fuzz_*_replay; do
    n=$(basename "$r")
    echo "$n $r $logs/corpus/${n%_replay}"
  done
} >"$logs/list"

# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 sh -c '
  name=$0
  if valgrind '"$options"' --log-file="'"$logs"'/test-$name-%p.log" "$@" >"'"$logs"'/$name.out" 2>&1; then
    echo "$name: passed"
  else
    echo "$name: FAILED (status $?)"
  fi' <"$logs/list" | tee "$logs/summary"

# A Valgrind log holds text only when it found something.
found=0
for l in "$logs"/*.log; do
  [ -s "$l" ] || continue
  found=1
  echo "--- $l"
  cat "$l"
done
if grep -q FAILED "$logs/summary" || [ $found -ne 0 ]; then
  echo "memcheck: errors found"
  exit 1
fi
echo "memcheck: no errors in $(wc -l <"$logs/list") test programs and the programs they ran"
