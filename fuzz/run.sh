#!/usr/bin/env bash
# Builds the fuzz targets with clang++-14 into build-fuzz/ (beside this folder) and runs one.
# Crashing inputs are written to the build folder as crash-*.
# Usage: fuzz/run.sh TARGET [seconds] [extra libFuzzer flags...]
# Targets: url_fuzzer mime_type_fuzzer ipc_fuzzer fallback_fuzzer json_text_fuzzer
#          window_settings_fuzzer app_scheme_fuzzer z85_fuzzer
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
  elif [ "$target" = mime_type_fuzzer ]; then
    printf '%s' 'text/html;charset=utf-8' >"$seeds/1"
    printf '%s' 'Text/HTML ; Charset="utf\"8" ; charset=x' >"$seeds/2"
    printf '%s' 'application/json;a=;b="\\' >"$seeds/3"
    printf '%s' ' image/svg+xml;x="a;b"junk;y=z ' >"$seeds/4"
  elif [ "$target" = app_scheme_fuzzer ]; then
    printf '%s' '/' >"$seeds/1"
    printf '%s' '/app/main.js?x#y' >"$seeds/2"
    printf '%s' '/..%2F..%2Fetc%2Fpasswd' >"$seeds/3"
    printf '%s' '/img/%2e%2e/icon.svg' >"$seeds/4"
    printf '%s' '/docs/bad' >"$seeds/5"
  elif [ "$target" != z85_fuzzer ]; then
    # JSON texts: invocation messages and window options.
    printf '%s' '{"cmd":"plugin:opener|open_url","callback":1,"error":2,"payload":{"url":"x"},"options":{"headers":{"a":"b"},"customProtocolIpcBlocked":true},"__KAVEO_INVOKE_KEY__":"k"}' >"$seeds/1"
    printf '%s' '["c",1,2,[1,2.5e3,null,true],null,"k"]' >"$seeds/2"
    printf '%s' '{"label":"main","title":"t","width":800,"height":600,"center":true,"url":"index.html","theme":"dark","backgroundColor":{"red":1,"green":2,"blue":3,"alpha":4}}' >"$seeds/3"
    printf '%s' '"\ud83d\ude00 café"' >"$seeds/4"
  fi
fi

corpus="$build/corpus/$target"
mkdir -p "$corpus"
# The JSON targets get room for deep nesting.
case "$target" in
  ipc_fuzzer|fallback_fuzzer|json_text_fuzzer|window_settings_fuzzer) max_len=4096 ;;
  *) max_len=512 ;;
esac
exec "$build/$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len="$max_len" \
  -print_final_stats=1 -artifact_prefix="$build/" "$@"
