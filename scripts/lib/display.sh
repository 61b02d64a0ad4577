# shellcheck shell=bash
# A virtual X display for Wine, for scripts/wine-env.sh and scripts/run.sh.
# Sourced by bash scripts, after scripts/lib/prefix.sh (for say).

# Starts Xvfb with its display number file and its log in FOLDER, exports
# DISPLAY and sets display_pid, which the caller ends when done.
# display_apart=1 starts it in a session of its own, for a command that a
# terminal's Ctrl+C ends: the server ends at once on that signal and would
# take the program's connection with it before the program has saved, so it
# must not be in the terminal's group; the command ends it after the
# program. (setsid runs it in place, as a background job of a script is no
# group's leader.)
start_virtual_display() {  # FOLDER
    local folder=$1 n=""
    # -displayfd lets Xvfb pick a free display number itself and write it
    # once it accepts connections: no race with other servers on the machine.
    local apart=()
    [ "${display_apart:-0}" = 1 ] && apart=(setsid)
    ${apart[@]+"${apart[@]}"} Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/xvfb.display" \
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
