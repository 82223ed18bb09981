# Sourced by the checks that drag with the real pointer (xdotool) to a bare XDND drop target
# (vardel_drop_target, which prints a line per drop).

# pointer_drag X Y TX TY: rests on (x, y), presses, moves to (tx, ty) in steps and keeps moving
# there a while (a drag leaves its program's windows only after some 700 ms outside them), then
# releases.
pointer_drag() {
    local x=$1 y=$2 tx=$3 ty=$4
    xdotool mousemove --sync $((x + 3)) $((y + 3))
    sleep 0.2
    xdotool mousemove --sync "$x" "$y"
    sleep 0.4
    xdotool mousedown 1
    for step in $(seq 1 12); do
        xdotool mousemove $((x + (tx - x) * step / 12)) $((y + (ty - y) * step / 12))
        sleep 0.05
    done
    for wiggle in $(seq 1 24); do
        xdotool mousemove $((tx + wiggle % 4)) $((ty + wiggle % 3))
        sleep 0.06
    done
    xdotool mouseup 1
}

# dropped_paths LINE: the local paths of a drop line's file URIs, decoded, one a line; fails on
# any other URI.
dropped_paths() {
    python3 -c '
import sys, urllib.parse
for uri in sys.argv[1].split("\t")[1:]:
    if uri == "crlf":
        continue
    if not uri.startswith("file://"):
        sys.exit("not a file URI: " + uri)
    print(urllib.parse.unquote(uri[len("file://"):]))
' "$1"
}
