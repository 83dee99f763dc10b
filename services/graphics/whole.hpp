// The rounding of the graphics services: coordinates and colours to whole numbers, halves to
// the even one, and the colour rule. Inline, for the drawing calls a program makes by the
// thousand; one conversion instruction on x86-64, where rint is a dozen or a library call.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

#include "../real.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace sixteen {

// The whole number nearest v, as the current rounding mode rounds (the default: halves to even),
// for |v| < 2^63; LLONG_MIN for NaN and beyond, off every screen, so that a pixel's bounds test
// is its NaN test too.
inline long long nearest_whole(float v) {
#if defined(__x86_64__) || defined(_M_X64)
  return _mm_cvtss_si64(_mm_set_ss(v));
#else
  if (!(std::fabs(v) < 0x1p63f)) return LLONG_MIN;
  return static_cast<long long>(std::rint(v));
#endif
}

// The same for a double, for |v| < 2^63.
inline long long nearest_whole(double v) {
#if defined(__x86_64__) || defined(_M_X64)
  return _mm_cvtsd_si64(_mm_set_sd(v));
#else
  if (!(std::fabs(v) < 0x1p63)) return LLONG_MIN;
  return static_cast<long long>(std::rint(v));
#endif
}

// Far beyond the screen coordinates are held at a distance that keeps integer arithmetic exact.
inline constexpr float far_away = 0x1p40f;

// nearest_whole of v held within far_away; NaN comes out as -far_away.
inline long long nearest_held(float v) {
#if defined(__x86_64__) || defined(_M_X64)
  // maxss yields its second operand when the first is NaN.
  return _mm_cvtss_si64(
      _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(-far_away)), _mm_set_ss(far_away)));
#else
  if (std::isnan(v)) return static_cast<long long>(-far_away);
  return nearest_whole(v < -far_away ? -far_away : v > far_away ? far_away : v);
#endif
}

// No colour, infinity and NaN give 15; else the rounded value's low four bits, which are the
// value modulo 16 in two's complement, negatives too. Past 2^24 every single-precision number
// is a multiple of 16, as are -2^63 and the LLONG_MIN that stands for anything beyond.
inline std::uint8_t colour_index(const std::optional<Real>& colour) {
  if (!colour) return 15;
  const float c = colour->stored();
  const long long whole = nearest_whole(c);
  if (whole == LLONG_MIN) [[unlikely]]
    return std::isfinite(c) ? 0 : 15;
  return static_cast<std::uint8_t>(whole & 15);
}

}  // namespace sixteen
