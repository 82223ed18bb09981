# Sourced by the settings checks: start_jack_dummy starts a JACK dummy server under a name of its
# own (48000 Hz, 512 frames, six playback ports) and makes it the default for this shell and its
# children; stop_jack_dummy ends it by its pid.

jack_pid=""

start_jack_dummy() {
    local name="$1"
    jack_log="$(mktemp)"
    jackd --no-realtime -n "$name" -d dummy -r 48000 -p 512 -P 6 -C 2 >"$jack_log" 2>&1 &
    jack_pid=$!
    export JACK_DEFAULT_SERVER="$name"
    export JACK_NO_START_SERVER=1

    if ! jack_wait -w -t 10 >/dev/null 2>&1; then
        echo "the JACK dummy server did not start:"
        cat "$jack_log"
        stop_jack_dummy
        exit 1
    fi
}

stop_jack_dummy() {
    if [[ -n "$jack_pid" ]]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
        jack_pid=""
    fi
    rm -f "${jack_log:-}"
}
