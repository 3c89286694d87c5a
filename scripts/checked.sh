# What scripts/sanitize and scripts/fuzz share. Source it from the root of the tree.

# build_checked address|thread [TARGET...] builds into build/address or build/thread.
build_checked() {
  local kind=$1
  shift
  scripts/setup build sanitize
  cmake -S . -B "build/$kind" -G Ninja --log-level=WARNING -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=None \
    -DQX_SANITIZE="$kind" >/dev/null
  cmake --build "build/$kind" --target "${@:-all}"
  rm -f "build/$kind"/reports/*
}

# Prints the reports that any process of that build has left since, and fails if there is one.
check_reports() {
  local reports
  mapfile -t reports < <(find "build/$1/reports" -type f -size +0)
  ((${#reports[@]})) || return 0
  tail -v -n +1 "${reports[@]}" >&2
  echo "${#reports[@]} sanitizer reports in build/$1/reports" >&2
  return 1
}
