#!/usr/bin/env bash
# Every benchmark of the installer in one run, each figure beside the peer
# measured in the same run (the machine is shared and noisy: ratios, not
# times), printed as one table and written as JSON to build/bench/results.json.
#
#   bench/run.sh [--quick]
#
# Optimised builds: the bench preset (native) and bench-win64 (the shipped
# build type with the test settings, run under Wine on its own test bed).
# Every figure is the median of several rounds; --quick makes one round of
# small sizes, only to prove that the command still works (tools/test.sh).
#
# Servers, all on loopback and ended on exit: the release-service stand-in
# (tools/standin) for the version check and the reports, and nginx with the
# stand-in's certificate for the packages (the download host of
# bench-win64), fast enough that neither client waits for it (the table
# checks that native curl beats both Windows clients).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

quick=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    *) echo "usage: bench/run.sh [--quick]" >&2; exit 2 ;;
  esac
done
if ((quick)); then
  rounds=1 download_mb=16 resume_mb=16 extract_files=100 extract_mb=10 install_mb=16 handover_mb=16 update_mb=32
  memory_sizes=(16 48)
else
  rounds=5 download_mb=500 resume_mb=200 extract_files=1000 extract_mb=200 install_mb=100 handover_mb=200 update_mb=200
  memory_sizes=(50 200 500)
fi

native=build/bench
win=build/bench-win64
results=$native/results
data=$win/bench-data
log() { printf '== %s\n' "$*" >&2; }
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); printf 'Z:%s' "${p//\//\\}"; }

# -- builds -------------------------------------------------------------------

quietly() { # runs a command, showing its output only when it fails
  local out
  out=$(mktemp)
  "$@" >"$out" 2>&1 || { cat "$out" >&2; rm -f "$out"; return 1; }
  rm -f "$out"
}

log "builds (bench, bench-win64)"
quietly cmake --preset bench
quietly cmake --build --preset bench --target extract_bench toolkit_bench
quietly cmake --preset bench-win64
windows_targets=(KorvaneSetup korvane_package download_bench install_bench install_parts resume_bench update_bench update_cleanup setup_bench
                 bare_window handover_bench handover_peer extract_bench)
quietly cmake --build --preset bench-win64 --target "${windows_targets[@]}"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$win/CMakeCache.txt"; }
http_port=$(cache_value KORVANE_STANDIN_HTTP_PORT)
https_port=$(cache_value KORVANE_STANDIN_HTTPS_PORT)
wronghost_port=$(cache_value KORVANE_STANDIN_WRONGHOST_PORT)
download_host=$(cache_value KORVANE_DOWNLOAD_HOST)
standin_dir=$(cache_value KORVANE_STANDIN_DIR)
nginx_port=${download_host##*:}

# The curl tool for Windows from the libcurl sources and options the
# bootstrap builds the library with (its recipe, read from it), the tool
# switched on.
curl_version=$(dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev)
curl_tool=$win/curl-tool-$curl_version/src/curl.exe
build_curl_tool() {
  [ -f "$curl_tool" ] && return
  local cache=${KORVANE_DEPS_CACHE:-/var/cache/korvane-deps} version=$curl_version options=()
  [ -d "$cache/src/curl-$version" ] || { echo "bench: no curl $version sources; run tools/bootstrap.sh" >&2; exit 1; }
  mapfile -t options < <(sed -n '/^    curl)/,/;;/p' tools/bootstrap.sh |
                         grep -oE -- '"-D[^"]*"|-D[A-Z0-9_]+=[^ ]*' | tr -d '"' |
                         sed 's/^-DBUILD_CURL_EXE=OFF$/-DBUILD_CURL_EXE=ON/')
  log "the curl tool from curl $version's sources (once)"
  quietly cmake -S "$cache/src/curl-$version" -B "$win/curl-tool-$version" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-x86_64-w64-mingw32.cmake" -DKORVANE_NO_DEPS=ON \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    "${options[@]}"
  quietly cmake --build "$win/curl-tool-$version" --target curl
}
build_curl_tool

# -- data ---------------------------------------------------------------------

mkdir -p "$data" "$results"
rm -f "$results"/*.txt "$results"/size.json "$results"/programs.log
blob=$data/blob-$download_mb.bin
if [ ! -f "$blob" ]; then
  head -c "${download_mb}M" /dev/urandom >"$blob.part"
  mv "$blob.part" "$blob"
fi
package() { # megabytes -> the package's file name in $data, made when missing or stale
  local name=korvane-$1.zip
  python3 bench/make_package.py "$win/product/package/korvane-$(cache_value KORVANE_PRODUCT_VERSION).zip" \
    "$data/$name" "$1" "$(cache_value KORVANE_RELEASE_KEY_DIR)/test.pem"
  printf '%s\n' "$name"
}

# -- servers and the test bed -----------------------------------------------------

nginx_dir=$win/bench-nginx
paced_mb_per_s=40
stop_all() {
  tools/wine/winebed.sh stop "$win" >/dev/null 2>&1 || true
  if [ -f "$nginx_dir/nginx.pid" ]; then
    kill "$(cat "$nginx_dir/nginx.pid")" 2>/dev/null || true
    rm -f "$nginx_dir/nginx.pid"
  fi
  tools/standin/standin-ctl stop "$standin_dir" >/dev/null 2>&1 || true
}
trap stop_all EXIT

log "servers: stand-in on $http_port/$https_port, nginx on $nginx_port; test bed"
quietly tools/standin/standin-ctl start "$standin_dir" --http-port "$http_port" --https-port "$https_port" \
  --wronghost-port "$wronghost_port" --lifetime 7200
mkdir -p "$nginx_dir"
# The workers read the packages as the invoking user does: run as root,
# nginx would hand them to an unprivileged user, who cannot enter a clone
# kept in a private folder (mode 700 under /root), and every client would
# get a 153-byte error page instead of the package.
cat >"$nginx_dir/nginx.conf" <<EOF
daemon on;
user $(id -un) $(id -gn);
worker_processes 1;
pid $repo/$nginx_dir/nginx.pid;
error_log $repo/$nginx_dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  # TLS cannot use sendfile; large reads and the fastest cipher both
  # clients offer keep the server ahead of every client.
  sendfile off;
  output_buffers 2 1m;
  ssl_protocols TLSv1.2;
  ssl_ciphers ECDHE-RSA-AES128-GCM-SHA256;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $standin_dir/localhost.pem;
    ssl_certificate_key $standin_dir/localhost.key;
    location /products/ { alias $repo/$data/; }
    # A line as a user may have it: the download then reports every step.
    location /paced/ { alias $repo/$data/; limit_rate ${paced_mb_per_s}m; }
    location / { root $repo/$data; }
  }
}
EOF
nginx -p "$repo/$nginx_dir" -c "$repo/$nginx_dir/nginx.conf" -e "$repo/$nginx_dir/error.log"
quietly tools/wine/winebed.sh start "$win"
wine_run() { tools/wine/winebed.sh run "$win" "$@" 2>>"$results/programs.log"; }
ca=$standin_dir/ca.pem

# The version check hands out this package of $data (at /products/, or at
# /paced/ when a second argument says so).
announce() {
  curl -sf -o /dev/null -d getversion=custom --data-urlencode \
    "body={\"code\":0,\"durl\":\"https://$download_host/${2:-products}/$1\",\"newver\":\"$(cache_value KORVANE_PRODUCT_VERSION)\"}" \
    "http://127.0.0.1:$http_port/_control/scenario"
}

# The benchmarks of a first installation install over what an earlier one
# left in C:\Program Files (x86)\Korvane: without its release manifest the
# run downloads the whole package, as a first installation does, and not an
# update by ranges of the same release.
whole_next() { rm -f "$win/wine/prefix/drive_c/Program Files (x86)/Korvane/release.manifest"; }

# -- figures ------------------------------------------------------------------

log "download: ${download_mb} MB, $rounds rounds each"
# Every client's bytes are checked against the file served: an error page
# or a cut transfer is no download, however fast it came.
# Each client writes a file of its own, new in every round, as ours does.
url=https://localhost:$nginx_port/$(basename "$blob")
wine_run "$win/bench/download_bench.exe" "$url" "$(winpath "$data")" "$(winpath "$blob")" "$rounds" \
  >"$results/download_ours.txt" || { echo "bench: ours (downloadFile) failed: see above" >&2; exit 1; }
timed_curl() { # label client output curl-command... -> a result line; checks what arrived
  local label=$1 client=$2 out=$3 written seconds size
  shift 3
  rm -f "$out"
  written=$("$@" -f -w '%{time_total} %{size_download}' "$url") ||
    { echo "bench: $client failed (curl exit $?) on $url" >&2; exit 1; }
  read -r seconds size <<<"$written"
  [ "$size" = "$(stat -c %s "$blob")" ] ||
    { echo "bench: $client received $size bytes of $(stat -c %s "$blob")" >&2; exit 1; }
  if [ "$out" != /dev/null ] && ! cmp -s "$out" "$blob"; then
    echo "bench: $client wrote $(stat -c %s "$out" 2>/dev/null || echo no) bytes unlike the file served" >&2
    exit 1
  fi
  printf 'result %s %s\n' "$label" "$seconds"
}
for _ in $(seq "$rounds"); do
  timed_curl curl.seconds "the curl tool under Wine" "$data/curl-tool.out" wine_run "$curl_tool" -sS \
    --ssl-revoke-best-effort --cacert "$(winpath "$ca")" -o "$(winpath "$data/curl-tool.out")"
done >"$results/download_curl_tool.txt"
for _ in $(seq "$rounds"); do
  timed_curl curl.seconds "native curl" "$data/curl-native.out" curl -sS --cacert "$ca" -o "$data/curl-native.out"
  # What the server gives when nothing is written: it must outrun every client.
  timed_curl server.seconds "native curl to /dev/null" /dev/null curl -sS --cacert "$ca" -o /dev/null
done >"$results/download_native.txt"
rm -f "$data/curl-tool.out" "$data/curl-native.out"

log "download through a broken line: ${resume_mb} MB cut five times, and whole, $rounds rounds each"
# From the stand-in, which can cut a line: the same file whole, then with
# the connection closed after every sixth of it. The waits between tries
# (1 s each) are left out: what is measured is what going on costs.
resume_bytes=$((resume_mb << 20))
resume_file=$data/standin-blob-$resume_mb.bin
[ -f "$resume_file" ] || python3 -c 'import sys
period, n = bytes(range(251)), int(sys.argv[1])
with open(sys.argv[2], "wb") as f:
    for at in range(0, n, 251 << 12):
        piece = min(251 << 12, n - at)
        f.write((period * ((piece + at % 251) // 251 + 1))[at % 251:at % 251 + piece])' \
  "$resume_bytes" "$resume_file"
resume_url=https://localhost:$https_port/blob/$resume_bytes
package_scenario() { curl -sf -o /dev/null -d "$1" "http://127.0.0.1:$http_port/_control/scenario"; }
package_scenario package=ok
wine_run "$win/bench/download_bench.exe" "$resume_url" "$(winpath "$data")" "$(winpath "$resume_file")" "$rounds" 0 \
  >"$results/resume_whole.txt" || { echo "bench: ours (downloadFile, whole) failed: see above" >&2; exit 1; }
package_scenario "package=cut&after=$(((resume_bytes + 5) / 6))"
wine_run "$win/bench/download_bench.exe" "$resume_url" "$(winpath "$data")" "$(winpath "$resume_file")" "$rounds" 0 \
  >"$results/resume_cut.txt" || { echo "bench: ours (downloadFile, cut) failed: see above" >&2; exit 1; }
package_scenario package=ok

log "extraction: $extract_files files, $extract_mb MB"
"$native/bench/extract_bench" "$native/work" --rounds "$rounds" --files "$extract_files" --mb "$extract_mb" \
  >"$results/extract_native.txt"
wine_run "$win/bench/extract_bench.exe" "$(winpath "$native/work")" --rounds "$rounds" \
  --files "$extract_files" --mb "$extract_mb" >"$results/extract_wine.txt"

log "first paint and idle memory: $((rounds * 2)) rounds"
# Then the bare window loading every DLL the installer imports or binds at
# its start, and that and COM as the installer's entry point starts it:
# their share of its start.
dlls=$(python3 tools/pe-imports.py "$win/app/KorvaneSetup.exe" | awk '{print $2}' | sort -fu | tr '\n' ' ')
bare=$(winpath "$win/bench/bare_window.exe")
wine_run "$win/bench/setup_bench.exe" paint "$((rounds * 2))" "$(winpath "$win/app/KorvaneSetup.exe")" \
  "$bare" "$bare $dlls" "$bare --com $dlls" >"$results/setup.txt"

log "report hand-over: a $handover_mb MB installation at $paced_mb_per_s MB/s"
# Paced, so that the download reports every step; the download's own CPU
# time from the same address.
announce "$(package "$handover_mb")" paced
whole_next
# Then the same reports, at the same times, in a bare window of common
# controls: what showing them costs at the least.
wine_run "$win/bench/handover_bench.exe" 'C:\Program Files (x86)' "$(winpath "$data/handover-reports.txt")" \
  >"$results/handover.txt"
wine_run "$win/bench/handover_peer.exe" "$(winpath "$data/handover-reports.txt")" >"$results/handover_peer.txt"
wine_run "$win/bench/download_bench.exe" "https://$download_host/paced/$(package "$handover_mb")" \
  "$(winpath "$data")" "$(winpath "$data/$(package "$handover_mb")")" 1 >"$results/handover_download.txt" ||
  { echo "bench: ours (downloadFile, paced) failed: see above" >&2; exit 1; }
printf 'result paced.mb_per_s %s\n' "$paced_mb_per_s" >>"$results/handover_download.txt"

log "installation overhead: a $install_mb MB package, $rounds rounds"
announce "$(package "$install_mb")"
printf 'result package.mb %s\n' "$install_mb" >"$results/install_size.txt"
for _ in $(seq "$rounds"); do
  whole_next
  wine_run "$win/bench/install_bench.exe" 'C:\Program Files (x86)'
done >"$results/install.txt"
# The steps between the download and the extraction, one by one, on the
# product the last round installed.
wine_run "$win/bench/install_parts.exe" "$(winpath "$data/$(package "$install_mb")")" \
  'C:\Program Files (x86)\Korvane' >"$results/install_parts.txt"

log "a first download stopped at half, then run again: a $install_mb MB package at $paced_mb_per_s MB/s"
# Paced, so that half-way is a moment and not a race.
announce "$(package "$install_mb")" paced
whole_next
{ printf 'result resume.package_bytes %s\n' "$(stat -c %s "$data/$(package "$install_mb")")"
  wine_run "$win/bench/resume_bench.exe" 'C:\Program Files (x86)'
} >"$results/resume.txt" || { echo "bench: resume_bench failed: see above" >&2; exit 1; }

log "update by ranges: a $update_mb MB product, the program, the readme and a part changed, at $paced_mb_per_s MB/s; and whole"
# The installed release is the built-in one grown to the size; the update
# the build's later release grown alike, one of the parts other bytes.
later=$(basename "$(ls "$win"/product/package/korvane-*.zip | grep -v "korvane-$(cache_value KORVANE_PRODUCT_VERSION).zip" | head -1)" .zip)
update_name=$later-$update_mb-update.zip
python3 bench/make_package.py "$win/product/package/$later.zip" "$data/$update_name" "$update_mb" \
  "$(cache_value KORVANE_RELEASE_KEY_DIR)/test.pem" 1
form() { # package version -> the scenario form announcing it at /paced/
  python3 -c 'import json, sys, urllib.parse
print(urllib.parse.urlencode({"getversion": "custom", "body": json.dumps(
    {"code": 0, "durl": "https://%s/paced/%s" % (sys.argv[1], sys.argv[2]), "newver": sys.argv[3]},
    separators=(",", ":"))}))' \
    "$download_host" "$1" "$2"
}
{ python3 -c 'import sys, zipfile
old, new = (zipfile.ZipFile(p) for p in sys.argv[1:3])
infos = [i for i in new.infolist() if i.filename != "release.manifest"]
changed = [i for i in infos if i.filename not in old.namelist() or old.read(i.filename) != new.read(i)]
print("result update.files", len(infos))
print("result update.changed_files", len(changed))
print("result update.changed_bytes", sum(i.compress_size for i in changed))' \
    "$data/$(package "$update_mb")" "$data/$update_name"
  printf 'result update.package_bytes %s\n' "$(stat -c %s "$data/$update_name")"
  wine_run "$win/bench/update_bench.exe" 'C:\Korvane Ranges Bench' "http://localhost:$http_port/_control/scenario" \
    "$(form "$(package "$update_mb")" "$(cache_value KORVANE_PRODUCT_VERSION)")" \
    "$(form "$update_name" "${later#korvane-}")"
} >"$results/update.txt" || { echo "bench: update_bench failed: see above" >&2; exit 1; }

log "update clean-up: a $handover_mb MB product set aside and discarded, beside deleted, $rounds rounds"
wine_run "$win/bench/update_cleanup.exe" "$(winpath "$data/$(package "$handover_mb")")" \
  'C:\Korvane Update Bench' "$rounds" >"$results/update_cleanup.txt" ||
  { echo "bench: update_cleanup failed: see above" >&2; exit 1; }

for mb in "${memory_sizes[@]}"; do
  log "peak memory: KorvaneSetup.exe installing a $mb MB package"
  announce "$(package "$mb")"
  whole_next
  { printf 'result package.mb %s\n' "$mb"
    wine_run "$win/bench/setup_bench.exe" install "$(winpath "$win/app/KorvaneSetup.exe")"
  } >"$results/memory_$mb.txt"
done

log "size: the shipped program (build/win32)"
if [ ! -f build/win32/CMakeCache.txt ]; then quietly cmake --preset win32; fi
quietly cmake --build --preset win32 --target KorvaneSetup
python3 bench/size_report.py --json build/win32/app/KorvaneSetup.exe build/win32/KorvaneSetup.map \
  build/win32/skin/korvane_skin.zip i686-w64-mingw32-strip --skin-2x build/win32/skin/korvane_skin_2x.zip \
  >"$results/size.json"

stop_all
trap - EXIT
python3 bench/table.py "$results" "$native/results.json"
echo "(JSON: $native/results.json)"
