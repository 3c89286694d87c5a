// Linked into every program of a checked build. The daemon has neither its caller's environment nor a standard error,
// and a test may expect a child to fail, so each report goes to a file of its own, where scripts/sanitize looks.
#define QX_COMMON_OPTIONS "log_path=" QX_REPORTS "/report:handle_abort=1:handle_sigill=1"

extern "C" {
const char* __asan_default_options() {
  return QX_COMMON_OPTIONS ":detect_stack_use_after_return=1:check_initialization_order=1";
}
const char* __ubsan_default_options() { return QX_COMMON_OPTIONS ":print_stacktrace=1"; }
const char* __tsan_default_options() { return QX_COMMON_OPTIONS; }
}
