#!/usr/bin/env bash
# Builds the fuzz targets with clang++-14 into build-fuzz/ (beside this folder) and runs one.
# Crashing inputs are written to the build folder as crash-*.
# Usage: fuzz/run.sh [url_fuzzer|mime_type_fuzzer] [seconds] [extra libFuzzer flags...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
build="${TORVANEL_FUZZ_BUILD:-$repo/build-fuzz}"
target="${1:-url_fuzzer}"
seconds="${2:-600}"
shift $(( $# < 2 ? $# : 2 ))

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "$target"

# Seed corpus: one file per input of the web-platform-tests URL data, made once.
seeds="$build/seeds/$target"
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds"
  if [ "$target" = url_fuzzer ]; then
    python3 - "$repo/tests/url/data/urltestdata.json" "$seeds" <<'PY'
import json, sys
cases = json.load(open(sys.argv[1], encoding="utf-8", errors="surrogatepass"))
for i, case in enumerate(c for c in cases if isinstance(c, dict)):
    data = case["input"].encode("utf-8", errors="replace")
    open(f"{sys.argv[2]}/wpt-{i:03d}", "wb").write(data)
PY
  else
    printf '%s' 'text/html;charset=utf-8' >"$seeds/1"
    printf '%s' 'Text/HTML ; Charset="utf\"8" ; charset=x' >"$seeds/2"
    printf '%s' 'application/json;a=;b="\\' >"$seeds/3"
    printf '%s' ' image/svg+xml;x="a;b"junk;y=z ' >"$seeds/4"
  fi
fi

corpus="$build/corpus/$target"
mkdir -p "$corpus"
exec "$build/$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=512 \
  -print_final_stats=1 -artifact_prefix="$build/" "$@"
