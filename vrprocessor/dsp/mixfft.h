#pragma once
// Mixed-radix DFT in double precision for lengths that are products of small factors (radices
// 10, 8, 5, 4, 3, 2 and any other prime up to 37). Used by the mobile capture encoder at 2048
// points. Each plan owns its work arrays and twiddle table, so plans are independent and may run
// on different threads at once.

namespace vrprocessor {

struct MixFftPlan;

// Null for a length below 1, a length with a prime factor above 37, or when memory runs out.
// `sign` is stored only: the plan always computes the forward transform.
MixFftPlan* mixfft_plan_create(int length, int sign);
// Forward DFT of `length` real samples: writes all `length` bins (not only the lower half) to re
// and im as floats. Returns 0, or 1 for a null plan.
int mixfft_forward_real(MixFftPlan* plan, const float* in, float* re, float* im);
void mixfft_plan_free(MixFftPlan* plan);

// The factor list the plan transforms with, first factor first (for 2048: 4, 8, 8, 8).
// Writes at most maxFactors entries and returns the number of factors, 0 for a null plan.
int mixfft_factors(const MixFftPlan* plan, int* factors, int maxFactors);

}  // namespace vrprocessor
