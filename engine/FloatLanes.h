#pragma once
// Four floats side by side, for loops whose samples take the same operations independently of
// one another (the saturator's tanh, the filter's cutoff factors and stage gains, the
// decimator's outputs): the compilers' vector extensions where there are some (GCC and Clang),
// a single float otherwise. Every lane takes exactly the operations a single float would, so a
// result does not depend on the lane it was taken in.

#include <cstddef>
#include <cstring>

namespace float_lanes
{
#if defined(__GNUC__)
using Lanes = float __attribute__((vector_size(16)));
#else
using Lanes = float;
#endif

constexpr std::size_t width = sizeof(Lanes) / sizeof(float);

inline Lanes load(const float* from) noexcept
{
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store(float* to, Lanes v) noexcept { std::memcpy(to, &v, sizeof v); }

// value in every lane
inline Lanes broadcast(float value) noexcept { return Lanes {} + value; }
} // namespace float_lanes
