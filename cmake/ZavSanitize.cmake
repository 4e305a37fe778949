# Builds on request with AddressSanitizer and UBSan (ZAV_SANITIZE), or with the instrumentation the
# libFuzzer harnesses need (ZAV_BUILD_FUZZ, clang only). Both must be included before the first target
# so that every object, the precompiled header included, is compiled with the same flags.

option(ZAV_SANITIZE "Compile and link everything with AddressSanitizer and UBSan" OFF)
option(ZAV_BUILD_FUZZ "Build the libFuzzer harnesses in tests/fuzz (needs clang++)" OFF)

set(ZAV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)

if(ZAV_SANITIZE)
  add_compile_options(${ZAV_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# The tests widen their time bounds where __SANITIZE_ADDRESS__ names an AddressSanitizer build. GCC
# defines it; clang 14 knows only __has_feature(address_sanitizer), so it is defined here for clang
# (a clang that defines it itself gives it the same value).
if((ZAV_SANITIZE OR ZAV_BUILD_FUZZ) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_definitions(__SANITIZE_ADDRESS__=1)
endif()

if(ZAV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZAV_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The library gets the coverage instrumentation; only the harnesses link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Test environment under the sanitizers: known leaks of Qt's platform plug-ins and QtWebKit are
# suppressed, every other report stops the test with a stack. Qt is built without frame pointers:
# only the slow unwinder gives allocation stacks deep enough to tell Qt's own leaks from ours, and
# ten frames of it are enough for every suppression at a fraction of the cost of a full stack. The
# instrumented tests run several times slower: they get three times the usual time.
function(zav_sanitizer_test_environment test)
  if(ZAV_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
      "ASAN_OPTIONS=print_stacktrace=1:halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=10"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    get_test_property(${test} TIMEOUT timeout)
    if(timeout)
      math(EXPR timeout "${timeout} * 3")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
    endif()
  endif()
endfunction()
