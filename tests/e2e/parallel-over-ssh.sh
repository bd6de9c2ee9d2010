#!/usr/bin/env bash
# The README's recipe for a library over several machines, over real ssh: an
# sshd of this test's own on 127.0.0.1 (a free port, a host key and a user key
# made for the run) stands for two machines, reached by two logins; GNU
# parallel hands each whole folders, one job at a time per machine, each a
# `tessarine --convert --keep-tree --skip-existing`. Every result must be there
# once and pass ffprobe's reading. Then the README's file-by-file split: any
# three files to a job with --relative-to, a report per job, and one --mirror
# run after it. Exits 77 (skipped) with the reason where an
# sshd cannot be started here.   usage: parallel-over-ssh.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
app="$build/app"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in parallel ssh ssh-keygen ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
done
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "no sshd at $sshd (package openssh-server)"
if [ ! -d /run/sshd ]; then
  # sshd will not start without its privilege separation folder.
  if [ "$(id -u)" = 0 ]; then mkdir -p -m 0755 /run/sshd; else skip "/run/sshd is missing and only root can make it"; fi
fi

work="$(mktemp -d)"
sshd_pid=""
cleanup() {
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; wait "$sshd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 0755 "$work"
user="$(id -un)"
mkdir -p "$work/ssh" "$work/home/Desktop" "$work/config" "$work/temp" "$work/lib" "$work/mp3"
chmod 0700 "$work/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/user_key"
cp "$work/ssh/user_key.pub" "$work/ssh/authorized_keys"

# A free port: the system picks one for a socket that is closed at once.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"

# The remote side runs this build's tessarine with the test's own settings
# folder and TEMP, never the user's.
cat > "$work/ssh/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/ssh/host_key
PidFile $work/ssh/sshd.pid
AuthorizedKeysFile $work/ssh/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
StrictModes no
UsePAM no
SetEnv PATH=$app:/usr/local/bin:/usr/bin:/bin HOME=$work/home XDG_CONFIG_HOME=$work/config TEMP=$work/temp
CONFIG
"$sshd" -t -f "$work/ssh/sshd_config" 2>"$work/sshd-check.log" ||
  skip "sshd refuses the test's configuration: $(cat "$work/sshd-check.log")"
"$sshd" -D -e -f "$work/ssh/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!

# Two "machines": two host names for the same sshd.
cat > "$work/ssh/config" <<CONFIG
Host machine1 machine2
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $work/ssh/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile $work/ssh/known_hosts
  BatchMode yes
  LogLevel ERROR
CONFIG
ssh_cmd="ssh -F $work/ssh/config"
for _ in $(seq 1 100); do
  $ssh_cmd machine1 true 2>/dev/null && break
  kill -0 "$sshd_pid" 2>/dev/null || skip "sshd could not start: $(cat "$work/sshd.log")"
  sleep 0.1
done
$ssh_cmd machine1 true 2>"$work/ssh-try.log" ||
  skip "sshd does not take the test's login: $(cat "$work/ssh-try.log" "$work/sshd.log")"
$ssh_cmd machine2 'command -v tessarine' | grep -qx "$app/tessarine" ||
  fail "the remote side does not find this build's tessarine"

# The library: four artists with an album each, two short tracks per album.
artists=("Artist A" "Artist B" "Artist C" "Artist D")
for artist in "${artists[@]}"; do
  for track in 1 2; do
    mkdir -p "$work/lib/$artist/Album"
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((300 + 100 * track)):duration=0.5" \
      -ac 2 -c:a flac "$work/lib/$artist/Album/$track.flac"
  done
done

# The README's line, with the two machines and this test's paths.
cd "$work/lib"
parallel --will-cite --ssh "$ssh_cmd" --sshlogin 1/machine1,1/machine2 --workdir "$work/lib" \
  --joblog "$work/jobs.log" \
  tessarine --convert --keep-tree --skip-existing --bitrate 128 --output "$work/mp3" ::: */ \
  >"$work/parallel.log" 2>&1 || { cat "$work/parallel.log" >&2; fail "parallel ended with $?"; }
cat "$work/parallel.log"

# Each share ran on one of the two machines, and both machines had work.
[ "$(grep -c 'Done. 2 of 2 files converted' "$work/parallel.log")" = 4 ] ||
  fail "not every share reported its two files converted"
cat "$work/jobs.log"
for machine in machine1 machine2; do
  awk -F'\t' -v m="$machine" 'NR > 1 && $2 == m && $7 == 0 { found = 1 } END { exit !found }' \
    "$work/jobs.log" || fail "$machine converted nothing"
done

# Every result there once, where --keep-tree puts it, and sound.
expected=""
for artist in "${artists[@]}"; do expected+="$artist/Album/1.mp3"$'\n'"$artist/Album/2.mp3"$'\n'; done
found="$(cd "$work/mp3" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$found" = "$(printf '%s' "$expected" | LC_ALL=C sort)" ] || fail "results: $found"
while IFS= read -r result; do
  facts="$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate:format=duration \
    -of default=noprint_wrappers=1:nokey=1 "$work/mp3/$result" | tr '\n' ' ')"
  read -r rate seconds <<<"$facts"
  [ "$rate" = 128000 ] || fail "$result: bitrate $rate"
  awk -v s="$seconds" 'BEGIN { exit !(s > 0.4 && s < 0.8) }' || fail "$result: lasts $seconds s"
done <<<"$found"
[ -z "$(ls -A "$work/temp")" ] || fail "left in TEMP: $(ls -A "$work/temp")"

# The README's file-by-file split: any files to any job, each result at its
# source's path below the library, a report per job; then one --mirror run.
mkdir -p "$work/lib/Odd Names" "$work/reports"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=700:duration=0.5" -ac 2 -c:a flac \
  "$work/lib/Odd Names/it's a new"$'\n'"line.flac"
find "$work/lib" -name '*.flac' -print0 |
  parallel --will-cite --ssh "$ssh_cmd" -0 -j1 -S machine1,machine2 -N 3 --joblog "$work/files.log" \
    tessarine --convert --skip-existing --bitrate 128 --output "$work/mp3-files" \
      --relative-to "$work/lib" --report "$work/reports/report-{#}.json" {} \
  >"$work/files.log.out" 2>&1 || { cat "$work/files.log.out" >&2; fail "the file-by-file split ended with $?"; }
cat "$work/files.log"
for machine in machine1 machine2; do
  awk -F'\t' -v m="$machine" 'NR > 1 && $2 == m && $7 == 0 { found = 1 } END { exit !found }' \
    "$work/files.log" || fail "$machine converted nothing of the file-by-file split"
done
# Each source in one report only, converted, its result at its path below the library.
python3 - "$work/reports" "$work/lib" "$work/mp3-files" <<'PY' || fail "the reports of the split"
import json, os, sys
reports, lib, out = sys.argv[1:4]
seen = {}
for name in sorted(os.listdir(reports)):
    with open(os.path.join(reports, name), encoding="utf-8") as f:
        for line in f:
            item = json.loads(line)
            assert item["input"] not in seen, "twice: " + item["input"]
            seen[item["input"]] = item
sources = sorted(os.path.join(d, f) for d, _, fs in os.walk(lib) for f in fs if f.endswith(".flac"))
assert sorted(seen) == sources, sorted(seen)
for source, item in seen.items():
    below = os.path.relpath(source, lib)[: -len(".flac")] + ".mp3"
    assert item["state"] == "converted", item
    assert item["output"] == os.path.join(out, below), item
PY
found="$(cd "$work/mp3-files" && find . -type f -name '*.mp3' -print0 | tr '\0\n' '\n?' | sed 's|^\./||' | LC_ALL=C sort)"
expected+="Odd Names/it's a new?line.mp3"$'\n'
[ "$found" = "$(printf '%s' "$expected" | LC_ALL=C sort)" ] || fail "results of the split: $found"
# The run that keeps the tree in step afterwards, here on this machine: each
# result of the split is its source's, and the tree's lock is made.
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" TEMP="$work/temp" "$app/tessarine" \
  --convert --mirror --bitrate 128 --relative-to "$work/lib" --output "$work/mp3-files" \
  "$work/lib" >"$work/mirror.log" 2>&1 || { cat "$work/mirror.log" >&2; fail "the --mirror run"; }
cat "$work/mirror.log"
grep -q "^Done\. 9 of 9 files converted (9 up to date already)\." "$work/mirror.log" ||
  fail "the --mirror run did not find the split's results up to date"
[ -f "$work/mp3-files/.tessarine-lock" ] || fail "no lock file after the --mirror run"
echo "parallel over ssh ok: $(grep -c . <<<"$found") results from 2 machines, whole folders and file by file"
