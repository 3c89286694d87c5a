# The cost of the SDK core, for an Environment with 20 secrets.
start_sandbox

# The compilation cache is refused below the temporary directory, which everyone can write.
mkdir -p "$root/build"
module_cache=$(mktemp -d "$root/build/bench-cache.XXXXXX")
trap 'rm -rf "$module_cache"; leave_scratch_home' EXIT
export XDG_CACHE_HOME=$module_cache

qx environment create Bench >/dev/null
for ((i = 0; i < 20; i++)); do
  qx environment secret create "SECRET_$i" --environment Bench --value "$RANDOM$RANDOM" >/dev/null
done

figure 2.5 'qx environment secret list Bench' 'qx read qx://Production/Database/password'
unset XDG_CACHE_HOME
