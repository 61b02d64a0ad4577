# shellcheck shell=bash
# A virtual X display for Wine, for scripts/wine-env.sh and scripts/run.sh.
# Sourced by bash scripts, after scripts/lib/prefix.sh (for say).

# Starts Xvfb with its display number file and its log in FOLDER, exports
# DISPLAY and sets display_pid, which the caller ends when done.
start_virtual_display() {  # FOLDER
    local folder=$1 n=""
    # -displayfd lets Xvfb pick a free display number itself and write it
    # once it accepts connections: no race with other servers on the machine.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/xvfb.display" \
        >"$folder/xvfb.log" 2>&1 </dev/null &
    display_pid=$!
    for _ in $(seq 1 200); do
        if read -r n <"$folder/xvfb.display" 2>/dev/null && [[ $n =~ ^[0-9]+$ ]]; then
            export DISPLAY=":$n"
            return 0
        fi
        if ! kill -0 "$display_pid" 2>/dev/null; then break; fi
        sleep 0.05
    done
    say "Xvfb did not start:"
    cat "$folder/xvfb.log" >&2
    return 1
}
