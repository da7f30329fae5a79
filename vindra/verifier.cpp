/*
 * Evaluates trace columns, given as values on a size-n subgroup, at an extension point by the
 * barycentric formula, inverting only base-field values. Inverse norms are computed per point in
 * parallel chunks. Parallel tasks then accumulate two base-field sums per column over their row
 * ranges, and the summed pair becomes one extension value scaled by (x^n - 1)/n.
 * eval_columns_at_zeta_and_next reuses one subgroup for zeta and g zeta.
 */
#include "vindra/verifier.hpp"

#include <algorithm>

#include "platform/pool.hpp"
#include "trovek/field/types.hpp"
#include "trovek/util/bits.hpp"

namespace vindra::verifier {

namespace {
using F = GoldilocksField;
using FE = QuadraticExtension;
// NORM_CHUNK sets how many norms share one batch inversion, and ROWS_PER_TASK sets the row range
// of each summing task.
constexpr std::size_t NORM_CHUNK = 1024;
constexpr std::size_t ROWS_PER_TASK = 1024;
}  // namespace

std::vector<FE> eval_columns_at_point(std::span<const PolynomialValues<F>> columns, FE x,
                                      std::span<const F> subgroup_points) {
    if (columns.empty()) return {};
    const std::size_t n = columns[0].len();
    const std::size_t log_n = trovek::util::log2_strict(n);
    const F c0 = x.c0;
    const F c1 = x.c1;

    // A base-field x equal to some w_i would make x - w_i zero, so that case returns the stored
    // row instead; the scan is linear in n.
    if (c1.is_zero()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (subgroup_points[i] == c0) {
                std::vector<FE> out;
                out.reserve(columns.size());
                for (const auto& col : columns) out.push_back(FE(col.values[i]));
                return out;
            }
        }
    }

    const FE z = x.exp_power_of_2(log_n) - FE::one();
    const F n_inv = F::inverse_2exp(log_n);
    // t = 7 c1^2 is subtracted from (c0 - w_i)^2 to form the norm of x - w_i.
    const F t = F(7) * c1.square();

    // u_i = 1 / ((c0 - w_i)^2 - 7 c1^2), chunk by chunk.
    std::vector<F> inverse_norms(n);
    // The max guards a zero n, and for n = 4096 the chunk is 1024, giving four batch inversions.
    const std::size_t chunk = std::min(std::max<std::size_t>(n, 1), NORM_CHUNK);
    platform::pool::for_each_chunk(n, chunk, [&](std::size_t begin, std::size_t end) {
        std::vector<F> norms(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            const F d = c0 - subgroup_points[i];
            norms[i - begin] = d.square() - t;
        }
        // Each chunk writes only its own slice of inverse_norms, so the chunks need no locking.
        const auto inv = trovek::field::batch_multiplicative_inverse<F>(norms);
        std::copy(inv.begin(), inv.end(), inverse_norms.begin() + static_cast<std::ptrdiff_t>(begin));
    });

    // Per column (A0, A1) = (sum s_i v_i, sum w_i s_i v_i), s_i = w_i u_i;
    // private partial sums per row range, added in range order.
    const std::size_t m = columns.size();
    // Ceiling division: n = 3000 gives 3 tasks, with rows 0-1023, 1024-2047 and 2048-2999.
    const std::size_t tasks = (n + ROWS_PER_TASK - 1) / ROWS_PER_TASK;
    auto partials = platform::pool::map(tasks, [&](std::size_t task) {
        std::vector<std::pair<F, F>> acc(m, {F::zero(), F::zero()});
        const std::size_t begin = task * ROWS_PER_TASK;
        const std::size_t end = std::min(n, begin + ROWS_PER_TASK);
        for (std::size_t i = begin; i < end; ++i) {
            const F w = subgroup_points[i];
            const F s = w * inverse_norms[i];
            const F ws = w * s;
            for (std::size_t j = 0; j < m; ++j) {
                const F v = columns[j].values[i];
                acc[j].first += s * v;
                acc[j].second += ws * v;
            }
        }
        return acc;
    });
    std::vector<std::pair<F, F>> sums(m, {F::zero(), F::zero()});
    for (const auto& part : partials) {
        for (std::size_t j = 0; j < m; ++j) {
            sums[j].first += part[j].first;
            sums[j].second += part[j].second;
        }
    }

    const FE scale(z.c0 * n_inv, z.c1 * n_inv);
    std::vector<FE> out;
    out.reserve(m);
    // With s_i = w_i u_i, sum v_i w_i ((c0 - w_i) - c1 X) u_i = (c0 A0 - A1) + (-c1 A0) X, which
    // is then multiplied by z / n.
    for (const auto& [a0, a1] : sums) out.push_back(FE(c0 * a0 - a1, -(c1 * a0)) * scale);
    return out;
}

std::pair<std::vector<FE>, std::vector<FE>> eval_columns_at_zeta_and_next(std::span<const PolynomialValues<F>> columns,
                                                                          FE zeta, std::size_t degree_bits) {
    const F g = F::root_of_unity(degree_bits);
    const auto points = F::power_of_two_subgroup(degree_bits);
    auto at_zeta = eval_columns_at_point(columns, zeta, points);
    // g is a base-field element, so g zeta is formed by scaling each component of zeta.
    auto at_next = eval_columns_at_point(columns, FE(g * zeta.c0, g * zeta.c1), points);
    return {std::move(at_zeta), std::move(at_next)};
}

}  // namespace vindra::verifier
