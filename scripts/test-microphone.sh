#!/usr/bin/env bash
# A private microphone for tests: a PulseAudio server of our own (user mode, also as root, no
# services needed) whose default source is the monitor of a 16 kHz mono null sink. Sound played
# into the sink with `paplay --device=test_mic_sink FILE` is what a recording program hears.
#
#   scripts/test-microphone.sh start DIR   prints PULSE_SERVER=<address> once the source delivers
#   scripts/test-microphone.sh stop DIR    stops what start started, by process id
#
# A silent keep-alive stream plays into the sink all the time, so the monitor delivers data at a
# steady pace from the first read (an idle null sink renders in 2-second blocks).
set -uo pipefail
action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
dir=$(realpath -m "$dir")
server="unix:$dir/native"

stop_pid() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
}

case $action in
start)
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit=yes --disable-shm=yes \
    --use-pid-file=no --system=no --log-target=file:"$dir/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    -L "module-null-sink sink_name=test_mic_sink rate=16000 channels=1 format=s16le sink_properties=device.description=TestMicrophone" \
    >/dev/null 2>"$dir/pulse.stderr" </dev/null &
  echo $! >"$dir/pulse.pid"
  export PULSE_SERVER=$server HOME="$dir/home"
  ready=""
  for _ in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$(cat "$dir/pulse.pid")" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    echo "test-microphone: PulseAudio did not start (see $dir/pulse.stderr)" >&2
    cat "$dir/pulse.stderr" >&2
    stop_pid "$dir/pulse.pid"
    exit 1
  fi
  pactl set-default-sink test_mic_sink && pactl set-default-source test_mic_sink.monitor || exit 1
  pacat --playback --device=test_mic_sink --latency-msec=20 --rate=16000 --channels=1 --format=s16le \
    /dev/zero </dev/null >/dev/null 2>"$dir/keepalive.stderr" &
  echo $! >"$dir/keepalive.pid"
  echo "PULSE_SERVER=$server"
  ;;
stop)
  stop_pid "$dir/keepalive.pid"
  stop_pid "$dir/pulse.pid"
  rm -f "$dir/keepalive.pid" "$dir/pulse.pid"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
