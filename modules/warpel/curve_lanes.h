#pragma once
// The transfer curve over vectors of doubles, written once for every vector
// kernel. Each kernel's unit includes this with its own Lanes (the vector
// type, its operations, and the loads and stores of one loop step of
// any number of vectors) and compiles it with its own target flags; the
// anonymous namespace keeps every instance inside that unit, so no copy
// built for one CPU can stand in for another's at link time.
//
// Every double operation of the plain curve is kept, in its order; a value
// rounded to float there is rounded to float and widened again here. Only two
// changes, both exact: x + x is formed in float (the doubling is exact, so the
// one rounding is the same), and the halvings of the output step are folded
// into the constants ((1 - c) e / 2 and (g / 2) c scale by a power of two,
// far from the double range's ends). Branches become masks and a min/max
// clamp, each with the operand order that gives NaN the side the plain curve
// gives it.
//
// A step takes each stage across all its vectors before the next one: the
// chains of conversions are long, and only independent work side by side
// keeps the units busy.
#include <cstdint>

#include "modules/warpel/transfer_curve.h"

#define CURVE_EACH(i) _Pragma("GCC unroll 64") for (int i = 0; i < N; ++i)

namespace {

template <class Lanes>
struct LaneConstants {
  using Vec = typename Lanes::Vec;
  explicit LaneConstants(const CurveControls& controls)
      : k(Lanes::broadcast(controls.k)),
        kMinusOne(Lanes::broadcast(static_cast<double>(controls.k) - 1.0)),
        oneMinusH(Lanes::broadcast(1.0 - static_cast<double>(static_cast<float>(static_cast<double>(controls.s) * 10.0)))),
        h(Lanes::broadcast(static_cast<double>(static_cast<float>(static_cast<double>(controls.s) * 10.0)))),
        halfOneMinusC(Lanes::broadcast((1.0 - static_cast<double>(controls.c)) * 0.5)),
        halfC(Lanes::broadcast(static_cast<double>(controls.c) * 0.5)) {}
  Vec k, kMinusOne, oneMinusH, h, halfOneMinusC, halfC;
  Vec upperHold = Lanes::broadcast(1.25);
  Vec minusOne = Lanes::broadcast(-1.0);
};

// N vectors of doubled inputs (floats, widened) to outputs (doubles that are
// rounded to float on the way out).
template <class Lanes, CurveRegime Regime, int N>
[[gnu::always_inline]] inline void shapeLanes(const LaneConstants<Lanes>& p, const typename Lanes::Vec (&d)[N],
                                              typename Lanes::Vec (&y)[N]) noexcept {
  using L = Lanes;
  using Vec = typename L::Vec;
  Vec v[N], g[N], e[N];
  if constexpr (Regime == CurveRegime::Zero) {
    CURVE_EACH(i) v[i] = d[i];
  } else {
    CURVE_EACH(i) v[i] = L::toFloatAndBack(L::sub(L::mul(d[i], p.k), p.kMinusOne));
    // The holds as a clamp. Below -1 the soft limit lies above the squeezed
    // value and from -1 up below it (rounding keeps that, as the curve meets
    // itself at -1), so the larger of the two is the one the curve takes; the
    // hard hold is the soft limit's constant -1. max(v, low) gives low for a
    // NaN v, as the curve's not-greater-or-equal does, and min(1.25, ...)
    // keeps a NaN.
    if constexpr (Regime == CurveRegime::Soft) {
      Vec low[N];
      CURVE_EACH(i) low[i] = L::toFloatAndBack(L::sub(L::mul(p.oneMinusH, v[i]), p.h));
      CURVE_EACH(i) v[i] = L::min(p.upperHold, L::max(v[i], low[i]));
    } else {
      CURVE_EACH(i) v[i] = L::min(p.upperHold, L::max(v[i], p.minusOne));
    }
  }
  CURVE_EACH(i) g[i] = L::toFloatAndBack(L::mul(L::mul(v[i], v[i]), v[i]));
  CURVE_EACH(i) e[i] = L::toFloatAndBack(L::add(L::sub(v[i], g[i]), v[i]));
  CURVE_EACH(i) y[i] = L::add(L::mul(p.halfOneMinusC, e[i]), L::mul(g[i], p.halfC));
}

// One step of N vectors of doubles, loaded from and stored to vectors of
// four floats. At zero squeeze the pass-through is chosen on the floats,
// where one operation covers four samples: d / 2 is exact there, and d
// outside -1.01 ... 1.01 (or NaN) is |d| not at or below 1.01.
template <class Lanes, CurveRegime Regime, int N>
[[gnu::always_inline]] inline void shapeStep(const LaneConstants<Lanes>& p, const float* in, float* out) noexcept {
  constexpr int F = N / Lanes::kVectorsPerFloats;
  typename Lanes::Floats doubled[F], shaped[F];
  typename Lanes::Vec d[N], y[N];
  Lanes::template loadDoubled<F>(in, doubled, d);
  shapeLanes<Lanes, Regime, N>(p, d, y);
  Lanes::template narrow<F>(y, shaped);
  if constexpr (Regime == CurveRegime::Zero) {
    for (int i = 0; i < F; ++i) shaped[i] = Lanes::passThrough(doubled[i], shaped[i]);
  }
  Lanes::template storeFloats<F>(out, shaped);
}

// Long steps while they fit, then eight samples at a time (a short block is
// bound by the latency of one chain, and steps of their own overlap better
// than one wide step), then four, then the last samples through a
// four-sample step from and to a copy.
template <class Lanes, CurveRegime Regime>
void shapeRange(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  const LaneConstants<Lanes> p(controls);
  constexpr int32_t kLong = Lanes::kLongVectors * Lanes::kLanes;
  constexpr int kMidVectors = 8 / Lanes::kLanes;
  constexpr int32_t kShort = Lanes::kVectorsPerFloats * Lanes::kLanes;
  int32_t i = 0;
  for (; count - i >= kLong; i += kLong) shapeStep<Lanes, Regime, Lanes::kLongVectors>(p, in + i, out + i);
  for (; count - i >= 8; i += 8) shapeStep<Lanes, Regime, kMidVectors>(p, in + i, out + i);
  for (; count - i >= kShort; i += kShort) shapeStep<Lanes, Regime, Lanes::kVectorsPerFloats>(p, in + i, out + i);
  const int32_t rest = count - i;
  if (rest > 0) {
    float x[kShort] = {};
    float y[kShort];
    __builtin_memcpy(x, in + i, static_cast<unsigned>(rest) * sizeof(float));
    shapeStep<Lanes, Regime, Lanes::kVectorsPerFloats>(p, x, y);
    __builtin_memcpy(out + i, y, static_cast<unsigned>(rest) * sizeof(float));
  }
}

template <class Lanes>
void laneCurve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  switch (curveRegime(controls)) {
    case CurveRegime::Zero:
      return shapeRange<Lanes, CurveRegime::Zero>(controls, in, out, count);
    case CurveRegime::Soft:
      return shapeRange<Lanes, CurveRegime::Soft>(controls, in, out, count);
    // The fast floor needs no path of its own: at s > 0.55 (k >= 5.95) a
    // negative or NaN d is squeezed below -1 and held there, and the cubic
    // of -1 is exactly -0.5, whatever c.
    case CurveRegime::Hard:
    case CurveRegime::Floor:
      return shapeRange<Lanes, CurveRegime::Hard>(controls, in, out, count);
  }
}

}  // namespace

#undef CURVE_EACH
