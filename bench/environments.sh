# The cost of the SDK core, for an Environment with 20 secrets.
start_sandbox
# The compilation cache is refused below the temporary directory, which everyone can write.
export XDG_CACHE_HOME=$PWD/build/bench-cache
qx environment create Bench >/dev/null
for ((i = 0; i < 20; i++)); do qx environment secret create "SECRET_$i" --environment Bench --value "$RANDOM$RANDOM"; done >/dev/null

figure 4 'qx environment secret list Bench' 'qx read qx://Production/Database/password'

rm -r "$XDG_CACHE_HOME"
unset XDG_CACHE_HOME
