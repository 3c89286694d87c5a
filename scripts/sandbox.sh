# Sourced by scripts/try and scripts/bench, with qx and qx-sandbox on PATH.

# Makes a throw-away directory, $scratch, the home of this shell and its children. It goes when the script ends, and
# with it the sandbox and the cache daemon.
enter_scratch_home() {
  scratch=$(mktemp -d)
  trap leave_scratch_home EXIT
  unset "${!QX_@}" XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
  export HOME=$scratch TMPDIR=$scratch XDG_RUNTIME_DIR=$scratch
}

leave_scratch_home() {
  local daemon
  daemon=$(cat "$scratch/qx-daemon.pid" 2>/dev/null) || true
  kill ${daemon:+"$daemon"} ${sandbox_pid:+"$sandbox_pid"} 2>/dev/null || true
  rm -rf "$scratch"
}

# start_sandbox [--desktop-app] [VAULT=COUNT]...
# Serves the sample account, and signs in as its owner: with --desktop-app through the stand-in of the desktop app,
# whose integration is then turned on, else with the password. See sandbox/main.cpp for the arguments and the variables
# it sets.
start_sandbox() {
  [[ -z ${sandbox_pid:-} ]] || kill "$sandbox_pid"
  rm -f "$scratch/env"
  # In a session of its own, where the terminal's Ctrl-C does not reach it.
  setsid qx-sandbox "$scratch" "$@" </dev/null &
  sandbox_pid=$!
  until [[ -f $scratch/env ]]; do
    kill -0 "$sandbox_pid" 2>/dev/null || { echo "the sandbox did not start" >&2 && exit 1; }
    sleep 0.05
  done
  # shellcheck source=/dev/null
  source "$scratch/env"
  export no_proxy=".localhost${no_proxy:+,$no_proxy}" NO_PROXY=".localhost${NO_PROXY:+,$NO_PROXY}"

  if [[ ${1:-} == --desktop-app ]]; then
    qx signin
    return
  fi
  local token
  token=$(QX_SECRET_KEY=$SANDBOX_SECRET_KEY qx account add --address "$SANDBOX_ADDRESS" --email "$SANDBOX_EMAIL" \
    --shorthand "sandbox$sandbox_pid" --signin --raw <<<"$SANDBOX_PASSWORD")
  export "QX_SESSION_$SANDBOX_USER_ID=$token" QX_ACCOUNT=$SANDBOX_USER_ID
}
