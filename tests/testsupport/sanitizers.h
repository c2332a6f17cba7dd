#pragma once

// QUORVEX_ASAN is defined when the tests are built with AddressSanitizer (gcc or clang),
// whose shadow memory makes memory-limit tests meaningless.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEX_ASAN 1
#endif
#endif
