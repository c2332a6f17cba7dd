/*
 * Finds the next CR or LF in a text, scanning sixteen bytes at a time with SSE2 when the processor
 * has it and byte by byte otherwise; the choice is made at each call, both paths give the same
 * position.
 */
#include "convert/linebreak.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define QUORVEX_HAVE_SSE2_PATH 1
#endif

namespace quorvex {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t findBytewise(const char *data, std::size_t pos, std::size_t size) noexcept
{
    for (; pos < size; ++pos) {
        if (data[pos] == '\r' || data[pos] == '\n')
            return pos;
    }
    return kNone;
}

#ifdef QUORVEX_HAVE_SSE2_PATH
// Built for SSE2 whatever the target's baseline: a 32-bit build may run on a processor
// without it, and then only the bytewise search is used.
__attribute__((target("sse2"))) std::size_t findSse2(const char *data, std::size_t pos, std::size_t size) noexcept
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Only whole 16-byte blocks are loaded, so no read passes the end; the last 0 to 15 bytes go
    // to the bytewise loop.
    while (size - pos >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
        // Each CR or LF byte sets its bit; with an LF at block offset 3, hits is 0b1000, ctz gives
        // 3, and pos + 3 is returned.
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0)
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        pos += 16;
    }
    return findBytewise(data, pos, size);
}

bool haveSse2() noexcept
{
#ifdef __SSE2__
    return true;
#else
    // Asked once per process; the static keeps the answer.
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
#endif
}
#endif

} // namespace

std::size_t FindLineBreak(std::string_view text, std::size_t pos) noexcept
{
    // This check also keeps size - pos in findSse2 from wrapping.
    if (pos >= text.size())
        return kNone;
#ifdef QUORVEX_HAVE_SSE2_PATH
    if (haveSse2())
        return findSse2(text.data(), pos, text.size());
#endif
    return findBytewise(text.data(), pos, text.size());
}

} // namespace quorvex
