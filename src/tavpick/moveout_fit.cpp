#include "tavpick/moveout_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavpick {

namespace {

constexpr std::size_t MAX_BENDS = 2;
constexpr std::size_t MAX_TERMS = 2 + MAX_BENDS;
// The least-absolute fit reweights residuals smaller than this as this.
constexpr double RESIDUAL_FLOOR = 0.0002;
constexpr int REWEIGHTINGS = 8;

using Terms = std::array<double, MAX_TERMS>;

std::size_t termsOf(const std::vector<double>& bends, double distance, Terms& terms) {
    terms[0] = 1;
    terms[1] = distance;
    for (std::size_t k = 0; k < bends.size(); ++k) terms[2 + k] = std::max(0.0, distance - bends[k]);
    return 2 + bends.size();
}

// Solves the m x m system a x = b in place (Gaussian elimination with
// partial pivoting); false when it is singular.
bool solve(std::array<Terms, MAX_TERMS>& a, Terms& b, std::size_t m) {
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < m; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (!(std::fabs(a[pivot][c]) > 1e-12)) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < m; ++r) {
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < m; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t c = m; c-- > 0;) {
        for (std::size_t k = c + 1; k < m; ++k) b[c] -= a[c][k] * b[k];
        b[c] /= a[c][c];
    }
    return true;
}

double evaluate(const std::vector<double>& bends, const Terms& x, double distance) {
    Terms terms{};
    const std::size_t m = termsOf(bends, distance, terms);
    double value = 0;
    for (std::size_t k = 0; k < m; ++k) value += x[k] * terms[k];
    return value;
}

// The least-absolute-difference fit with these bends (reweighted least
// squares) and its sum of absolute differences; infinite when singular.
double fitWithBends(const std::vector<MoveoutPoint>& points, const std::vector<double>& bends, Terms& x) {
    std::vector<double> weights(points.size(), 1.0);
    double cost = std::numeric_limits<double>::infinity();
    for (int round = 0; round < REWEIGHTINGS; ++round) {
        std::array<Terms, MAX_TERMS> a{};
        Terms b{}, terms{};
        std::size_t m = 0;
        for (std::size_t p = 0; p < points.size(); ++p) {
            m = termsOf(bends, points[p].distance, terms);
            for (std::size_t r = 0; r < m; ++r) {
                for (std::size_t c = 0; c < m; ++c) a[r][c] += weights[p] * terms[r] * terms[c];
                b[r] += weights[p] * terms[r] * points[p].time;
            }
        }
        if (!solve(a, b, m)) return std::numeric_limits<double>::infinity();
        x = b;
        cost = 0;
        for (std::size_t p = 0; p < points.size(); ++p) {
            const double residual = std::fabs(points[p].time - evaluate(bends, x, points[p].distance));
            cost += residual;
            weights[p] = 1.0 / std::max(residual, RESIDUAL_FLOOR);
        }
    }
    return cost;
}

// Bends lie at the points' distances, with at least two distinct distances
// on every segment (a bend's own counting on both).
std::vector<double> bendPlaces(const std::vector<double>& distances) {
    std::vector<double> places;
    for (std::size_t k = 1; k + 1 < distances.size(); ++k) places.push_back(distances[k]);
    return places;
}

}  // namespace

double MoveoutFit::at(double distance) const {
    double value = intercept + slowness * distance;
    for (std::size_t k = 0; k < bends.size(); ++k) value += bendSlowness[k] * std::max(0.0, distance - bends[k]);
    return value;
}

MoveoutFit fitMoveout(const std::vector<MoveoutPoint>& points) {
    MoveoutFit best;
    std::vector<double> distances;
    for (const MoveoutPoint& p : points) distances.push_back(p.distance);
    std::sort(distances.begin(), distances.end());
    distances.erase(std::unique(distances.begin(), distances.end()), distances.end());
    if (points.size() < 3 || distances.size() < 2) return best;
    const std::vector<double> places = bendPlaces(distances);
    // Each segment more must pay for itself (a Laplace likelihood with a
    // Bayesian information penalty: two more parameters per bend).
    const double n = static_cast<double>(points.size());
    double bestScore = std::numeric_limits<double>::infinity();
    auto consider = [&](const std::vector<double>& bends) {
        Terms x{};
        const double cost = fitWithBends(points, bends, x);
        if (!std::isfinite(cost)) return;
        const double score = n * std::log(std::max(cost / n, 1e-6)) + 2.0 * static_cast<double>(bends.size()) * std::log(n);
        if (score < bestScore) {
            bestScore = score;
            best.valid = true;
            best.intercept = x[0];
            best.slowness = x[1];
            best.bends = bends;
            best.bendSlowness.assign(x.begin() + 2, x.begin() + 2 + static_cast<std::ptrdiff_t>(bends.size()));
        }
    };
    // No bend, then the best single bend, then the best second bend beside
    // it (a greedy search: the move-out's bends are few and far apart).
    consider({});
    for (double place : places) consider({place});
    if (best.bends.size() == 1) {
        const double first = best.bends[0];
        for (double place : places)
            if (place != first) consider(place < first ? std::vector<double>{place, first} : std::vector<double>{first, place});
    }
    if (best.valid) {
        std::vector<double> residuals;
        for (const MoveoutPoint& p : points) residuals.push_back(std::fabs(p.time - best.at(p.distance)));
        std::nth_element(residuals.begin(), residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2), residuals.end());
        best.spread = residuals[residuals.size() / 2];
    }
    return best;
}

}  // namespace tavpick
