/*
 * Turns the copy constraints into a union-find forest over wire and virtual-target slots and
 * derives the sigma polynomials from it. The builder's sigma_vecs fixes the order of calls: a
 * fresh forest with every slot alone, one merge per copy-constraint pair, then compress_paths.
 * Only after that does get_sigma_polys read parents directly as each slot's representative. Sigma
 * is built as a permutation of 32-bit positions, starting from the identity, and each position is
 * emitted as k_is[column] times subgroup[row].
 */
#include "trovek/plonk/permutation_argument.hpp"

#include <cstdint>
#include <limits>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::permutation_argument {

Forest::Forest(std::size_t num_wires, std::size_t num_routed_wires, std::size_t degree,
               std::size_t num_virtual_targets)
    : num_wires(num_wires), num_routed_wires(num_routed_wires), degree(degree) {
    parents.resize(num_wires * degree + num_virtual_targets);
    // Each slot starts as its own root.
    for (std::size_t i = 0; i < parents.size(); ++i) parents[i] = i;
}

// The first loop walks up to the root, and the second repoints every node on that path straight at
// the root. Later finds therefore cost one step.
std::size_t Forest::find_root(std::size_t s) {
    std::size_t root = s;
    while (parents[root] != root) root = parents[root];
    while (parents[s] != root) {
        const std::size_t next = parents[s];
        parents[s] = root;
        s = next;
    }
    return root;
}

void Forest::merge(const Target& x, const Target& y) {
    const std::size_t rx = find_root(target_index(x));
    const std::size_t ry = find_root(target_index(y));
    // Nothing changes when both slots already share a root. There is no rank, so tree depth
    // depends on merge order until paths are compressed.
    if (rx != ry) parents[ry] = rx;
}

void Forest::compress_paths() {
    // Every slot's whole path is repointed, so afterwards each entry of parents is a root.
    for (std::size_t i = 0; i < parents.size(); ++i) (void)find_root(i);
}

std::vector<PolynomialValues<GoldilocksField>> Forest::get_sigma_polys(
    std::span<const GoldilocksField> k_is, std::span<const GoldilocksField> subgroup) const {
    constexpr std::size_t kU32Max = std::numeric_limits<std::uint32_t>::max();
    // The division form tests num_routed_wires * degree <= u32 max without overflowing the
    // product.
    if (num_routed_wires != 0 && degree > kU32Max / num_routed_wires) {
        platform::panic("assertion failed: self.num_routed_wires * degree <= u32::MAX as usize");
    }
    if (parents.size() >= kU32Max) platform::panic("assertion failed: self.parents.len() < u32::MAX as usize");
    const std::size_t m = num_routed_wires * degree;
    std::vector<std::uint32_t> sigma(m);
    // Sigma starts as the identity; each partition is then chained into a cycle.
    for (std::size_t i = 0; i < m; ++i) sigma[i] = static_cast<std::uint32_t>(i);
    if (degree == 0) platform::panic("chunk size must be non-zero");

    // Visiting positions row by row (columns in order within a row), each
    // position swaps with the last one seen of its partition, which chains
    // each partition into one cycle in visiting order.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> last(parents.size(), kNone);
    for (std::size_t r = 0; r < degree; ++r) {
        for (std::size_t c = 0; c < num_routed_wires; ++c) {
            const std::size_t pos = c * degree + r;
            // The slot index uses row * num_wires + column, while the position uses column *
            // degree + row. Reading parents directly is correct only after compress_paths.
            const std::size_t rep = parents[r * num_wires + c];
            // For positions p1, p2 and p3 of one partition, visited in that order, the first swap
            // gives p1 to p2 and p2 to p1. The second swap makes p2 go to p3 and p3 go to p1,
            // giving the cycle p1 to p2 to p3 to p1.
            if (last[rep] != kNone) std::swap(sigma[pos], sigma[last[rep]]);
            last[rep] = static_cast<std::uint32_t>(pos);
        }
    }

    std::vector<PolynomialValues<GoldilocksField>> polys;
    polys.reserve(num_routed_wires);
    for (std::size_t c = 0; c < num_routed_wires; ++c) {
        std::vector<GoldilocksField> values(degree);
        // Rows go out in chunks of 4096, and each task writes only its own values[r].
        platform::pool::for_each_chunk(degree, 4096, [&](std::size_t begin, std::size_t end) {
            for (std::size_t r = begin; r < end; ++r) {
                const std::size_t s = sigma[c * degree + r];
                // The target position splits back into column s / degree and row s % degree. For
                // example, degree 8 and s = 19 give column 2, row 3.
                values[r] = k_is[s / degree] * subgroup[s % degree];
            }
        });
        polys.emplace_back(std::move(values));
    }
    return polys;
}

}  // namespace trovek::plonk::permutation_argument

namespace trovek::plonk::circuit_builder {

std::pair<std::vector<field::PolynomialValues<GoldilocksField>>, permutation_argument::Forest>
CircuitBuilder::sigma_vecs(std::span<const GoldilocksField> k_is, std::span<const GoldilocksField> subgroup) const {
    // The forest's degree is the number of gate instances, one row each.
    permutation_argument::Forest forest(config_.num_wires, config_.num_routed_wires, instances.size(),
                                        virtual_target_count);
    for (const auto& cc : copy_constraints) forest.merge(cc.pair.first, cc.pair.second);
    // Must precede get_sigma_polys, which reads parents as roots.
    forest.compress_paths();
    auto sigmas = forest.get_sigma_polys(k_is, subgroup);
    // The forest is returned with the sigmas; its roots are the representatives.
    return {std::move(sigmas), std::move(forest)};
}

}  // namespace trovek::plonk::circuit_builder
