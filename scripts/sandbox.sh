# Sourced by scripts/try and scripts/bench, with qx and qx-sandbox on PATH.

# Makes a throw-away directory, $scratch, the home of this shell and its children. It goes when the script ends, and
# with it the sandbox and the cache daemon.
enter_scratch_home() {
  scratch=$(mktemp -d)
  trap leave_scratch_home EXIT
  unset "${!QX_@}" XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
  # Signing in without a terminal saves no new device, so a script names its own, as this one does.
  QX_DEVICE=$(od -An -N13 -tx1 /dev/urandom | tr -d ' \n')
  export HOME=$scratch TMPDIR=$scratch XDG_RUNTIME_DIR=$scratch QX_DEVICE
}

leave_scratch_home() {
  local daemon
  daemon=$(held_pid_file "$scratch/qx-daemon.pid")
  kill ${daemon:+"$daemon"} ${sandbox_pid:+"$sandbox_pid"} ${other_sandbox_pids[@]+"${other_sandbox_pids[@]}"} \
    2>/dev/null || true
  rm -rf "$scratch"
}

# held_pid_file FILE: prints the ID that FILE holds, where that process has FILE open as the daemon has its PID file. A
# daemon killed unawares leaves its ID behind, and the ID may since have gone to any other process.
held_pid_file() {
  local id link file
  id=$(cat "$1" 2>/dev/null) && [[ $id =~ ^[1-9][0-9]*$ ]] && file=$(realpath -e "$1" 2>/dev/null) || return 0
  for link in /proc/"$id"/fd/*; do
    # A bare return would give, in the EXIT trap, the status that the script ends with, and under -e end the trap.
    [[ $(readlink "$link" 2>/dev/null) != "$file" ]] || { echo "$id" && return 0; }
  done
}

# serve_sandbox DIRECTORY ARGUMENT...: starts qx-sandbox, sets served_pid, and waits until DIRECTORY/env is written.
serve_sandbox() {
  rm -f "$1/env"
  # In a session of its own, where the terminal's Ctrl-C does not reach it. With job control on, as in an interactive
  # shell, a background job leads a process group of its own, from which setsid must fork again: $! would then name a
  # process that has already ended. Without it, the job joins the shell's group and setsid turns into qx-sandbox itself.
  local monitor=${-//[^m]/}
  set +m
  setsid qx-sandbox "$@" </dev/null &
  served_pid=$!
  [[ -z $monitor ]] || set -m
  until [[ -f $1/env ]]; do
    kill -0 "$served_pid" 2>/dev/null || { echo "the sandbox did not start" >&2 && return 1; }
    sleep 0.05
  done
}

# sign_in_to_sandbox SHORTHAND: adds the account that the sourced env describes, and exports its session.
sign_in_to_sandbox() {
  local token
  token=$(QX_SECRET_KEY=$SANDBOX_SECRET_KEY qx account add --address "$SANDBOX_ADDRESS" --email "$SANDBOX_EMAIL" \
    --shorthand "$1" --signin --raw <<<"$SANDBOX_PASSWORD")
  export "QX_SESSION_$SANDBOX_USER_ID=$token"
}

# start_sandbox [--desktop-app] [VAULT=COUNT]...
# Serves the sample account, and signs in as its owner: with --desktop-app through the stand-in of the desktop app,
# whose integration is then turned on, else with the password. See sandbox/main.cpp for the arguments and the variables
# it sets.
start_sandbox() {
  [[ -z ${sandbox_pid:-} ]] || kill "$sandbox_pid" ${other_sandbox_pids[@]+"${other_sandbox_pids[@]}"}
  other_sandbox_pids=()
  serve_sandbox "$scratch" "$@" || return
  sandbox_pid=$served_pid
  # shellcheck source=/dev/null
  source "$scratch/env"
  export no_proxy=".localhost${no_proxy:+,$no_proxy}" NO_PROXY=".localhost${NO_PROXY:+,$NO_PROXY}"

  if [[ ${1:-} == --desktop-app ]]; then
    qx signin
    return
  fi
  sign_in_to_sandbox "sandbox$sandbox_pid"
  export QX_ACCOUNT=$SANDBOX_USER_ID
}

# add_sandbox NAME [VAULT=COUNT]...
# Serves another sample account beside the one of start_sandbox, in $scratch/NAME, and signs in to it under the
# shorthand NAME. Its certificate is not in SSL_CERT_FILE, as two of the same name cannot be told apart there, so a
# command reaches it as: env SSL_CERT_FILE=$scratch/NAME/certificate.pem QX_ACCOUNT=NAME qx ...
# start_sandbox stops it.
add_sandbox() {
  mkdir -p "$scratch/$1"
  serve_sandbox "$scratch/$1" "${@:2}" || return
  other_sandbox_pids+=("$served_pid")
  (
    # shellcheck source=/dev/null
    source "$scratch/$1/env"
    sign_in_to_sandbox "$1"
    local session=QX_SESSION_$SANDBOX_USER_ID
    printf 'export %s=%q\n' "$session" "${!session}" >"$scratch/$1/session"
  )
  # shellcheck source=/dev/null
  source "$scratch/$1/session"
}
