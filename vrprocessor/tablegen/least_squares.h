#pragma once
// Levenberg-Marquardt minimisation of a sum of squared residuals, double precision, for the
// table generators. Deterministic: the same start and residuals give the same bits.
#include <functional>
#include <vector>

namespace vrprocessor::tablegen {

// Fills `residuals` for the parameters `x`; when `jacobian` is not null, also fills it row by
// row (residuals.size() rows of x.size() values).
using ResidualFunction = std::function<void(
    const std::vector<double>& x, std::vector<double>& residuals, std::vector<double>* jacobian)>;

struct LeastSquaresOptions {
    int maxIterations = 100;
    // Stops once an accepted step lowers the cost by less than this fraction.
    double relativeTolerance = 1e-7;
};

// Improves x in place; returns the final cost (sum of squared residuals).
double minimise_least_squares(const ResidualFunction& f, std::vector<double>& x,
                              const LeastSquaresOptions& options);

}  // namespace vrprocessor::tablegen
