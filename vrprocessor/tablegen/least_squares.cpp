/*
 * Fits parameters to residuals by damped Gauss-Newton steps. Each round builds the normal
 * equations from the residuals and Jacobian at the current x, then tries steps from the Cholesky
 * solver until one lowers the cost. The damping factor lambda carries over between rounds, so the
 * size of the next step depends on how the last attempts went. Trial points are evaluated without
 * a Jacobian, which is only refreshed once a step has been accepted.
 */
#include "vrprocessor/tablegen/least_squares.h"

#include <algorithm>
#include <cmath>

namespace vrprocessor::tablegen {
namespace {

double sum_of_squares(const std::vector<double>& r) {
    double s = 0.0;
    for (double v : r) s += v * v;
    return s;
}

// Solves (A + lambda diag(A)) x = b for symmetric positive A (n x n, row-major) by Cholesky.
bool solve_damped(const std::vector<double>& a, double lambda, const std::vector<double>& b,
                  std::vector<double>& x) {
    const int n = static_cast<int>(b.size());
    std::vector<double> l(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k <= i; ++k) {
            double s = a[i * n + k];
            // Damping scales the diagonal rather than adding a constant, so it follows each
            // parameter's own scale.
            if (i == k) s *= 1.0 + lambda;
            for (int j = 0; j < k; ++j) s -= l[i * n + j] * l[k * n + j];
            if (i == k) {
                // Written as a negation so that a NaN pivot fails too. A zero diagonal stays zero
                // under any lambda, so a parameter that moves no residual makes every attempt
                // fail.
                if (!(s > 0.0)) return false;
                l[i * n + i] = std::sqrt(s);
            } else {
                l[i * n + k] = s / l[k * n + k];
            }
        }
    }
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int j = 0; j < i; ++j) s -= l[i * n + j] * y[j];
        y[i] = s / l[i * n + i];
    }
    x.assign(n, 0.0);
    for (int i = n - 1; i >= 0; --i) {
        double s = y[i];
        // Reads L by column, which is L transposed, to finish L L' x = b.
        for (int j = i + 1; j < n; ++j) s -= l[j * n + i] * x[j];
        x[i] = s / l[i * n + i];
    }
    return true;
}

}  // namespace

double minimise_least_squares(const ResidualFunction& f, std::vector<double>& x,
                              const LeastSquaresOptions& options) {
    const int n = static_cast<int>(x.size());
    std::vector<double> r, jacobian, trial, trialR, step;
    std::vector<double> normal(static_cast<std::size_t>(n) * n), gradient(n);
    double lambda = 1e-3;
    f(x, r, &jacobian);
    double cost = sum_of_squares(r);
    for (int iteration = 0; iteration < options.maxIterations; ++iteration) {
        // Normal equations J'J and -J'r, rows with no derivative skipped.
        std::fill(normal.begin(), normal.end(), 0.0);
        std::fill(gradient.begin(), gradient.end(), 0.0);
        for (std::size_t m = 0; m < r.size(); ++m) {
            const double* row = &jacobian[m * n];
            bool any = false;
            for (int i = 0; i < n && !any; ++i) any = row[i] != 0.0;
            if (!any) continue;
            for (int i = 0; i < n; ++i) {
                gradient[i] -= row[i] * r[m];
                const double ri = row[i];
                double* out = &normal[static_cast<std::size_t>(i) * n];
                for (int k = 0; k <= i; ++k) out[k] += ri * row[k];
            }
        }
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < i; ++k) normal[k * n + i] = normal[i * n + k];

        bool accepted = false;
        for (int attempt = 0; attempt < 30 && !accepted; ++attempt) {
            if (!solve_damped(normal, lambda, gradient, step)) {
                lambda *= 10.0;
                continue;
            }
            trial = x;
            for (int i = 0; i < n; ++i) trial[i] += step[i];
            f(trial, trialR, nullptr);
            const double trialCost = sum_of_squares(trialR);
            // A NaN cost compares false and counts as a rejection. Costs are never negative, so an
            // accepted step implies cost > 0 and the division below is defined.
            if (trialCost < cost) {
                const double gain = (cost - trialCost) / cost;
                x.swap(trial);
                cost = trialCost;
                lambda = std::max(lambda / 3.0, 1e-15);
                accepted = true;
                if (gain < options.relativeTolerance) return cost;
            } else {
                // Rejection shortens the next step: 1e-3 becomes 4e-3, and acceptance there leaves
                // about 1.33e-3 for the next round.
                lambda *= 4.0;
            }
        }
        if (!accepted) break;
        // r and jacobian still belong to the previous x.
        f(x, r, &jacobian);
    }
    return cost;
}

}  // namespace vrprocessor::tablegen
