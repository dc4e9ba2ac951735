# The sanitizers' settings for running the sanitized builds; tools/ci sources it, and so may a
# shell: source tools/sanitizers/environment.sh
sanitizers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$sanitizers_dir/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=suppressions=$sanitizers_dir/tsan.supp:second_deadlock_stack=1
unset sanitizers_dir
