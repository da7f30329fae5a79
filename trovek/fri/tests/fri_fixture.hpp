// A small FRI statement for the prover and verifier tests: two committed
// batches opened at zeta (everything) and g zeta (batch 0), the PLONK shape.
// With hiding, batch 1's last polynomial plays the masking polynomial R and
// closes opening batch 0; oracle 1 is blinded.
#pragma once

#include <random>
#include <vector>

#include "trovek/fri/oracle.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"

namespace trovek::fri::testing {

using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::QuadraticExtension;
using structure::FriBatchInfo;
using structure::FriInstanceInfo;
using structure::FriOpeningBatch;
using structure::FriOpenings;
using structure::FriPolynomialInfo;

// Draws count vectors of len coefficients, each reduced modulo the field order, so a given
// generator state always yields the same polynomials.
inline std::vector<PolynomialCoeffs<GoldilocksField>> random_polys(std::size_t count, std::size_t len,
                                                                   std::mt19937_64& rng) {
    std::vector<PolynomialCoeffs<GoldilocksField>> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<GoldilocksField> c(len);
        for (auto& x : c) x = GoldilocksField(rng() % GoldilocksField::ORDER);
        out.emplace_back(std::move(c));
    }
    return out;
}

inline GoldilocksField random_element(std::mt19937_64& rng) { return GoldilocksField(rng() % GoldilocksField::ORDER); }

// The generator sits behind a shared_ptr captured by value, so every copy of the returned source
// draws from one stream; each call returns n new elements.
inline oracle::SaltSource seeded_salt(std::uint64_t seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](std::size_t n) {
        std::vector<GoldilocksField> v(n);
        for (auto& x : v) x = random_element(*rng);
        return v;
    };
}

// Horner's rule from the highest coefficient, lifting each base coefficient into the extension; an
// empty polynomial evaluates to zero.
inline QuadraticExtension eval_at(const PolynomialCoeffs<GoldilocksField>& p, QuadraticExtension x) {
    QuadraticExtension acc = QuadraticExtension::zero();
    for (std::size_t i = p.len(); i-- > 0;) acc = acc * x + QuadraticExtension(p.coeffs[i]);
    return acc;
}

template <class C>
struct Statement {
    using H = typename C::Hasher;
    FriParams params;
    std::vector<oracle::PolynomialBatch<C>> batches;
    FriInstanceInfo instance;
    FriOpenings openings;

    // Pointers into batches, in oracle order; they stay valid only while batches is neither
    // resized nor destroyed.
    std::vector<const oracle::PolynomialBatch<C>*> oracle_ptrs() const {
        std::vector<const oracle::PolynomialBatch<C>*> out;
        for (const auto& b : batches) out.push_back(&b);
        return out;
    }
    std::vector<hash::merkle_tree::MerkleCap<H>> caps() const {
        std::vector<hash::merkle_tree::MerkleCap<H>> out;
        for (const auto& b : batches) out.push_back(b.merkle_tree.cap);
        return out;
    }
    // The transcript both sides share before the FRI part.
    iop::challenger::Challenger<H> transcript() const {
        // Absorbs the parameters, then each oracle's cap, then each batch's claimed values. Both
        // the prover and the verifier helpers start from a copy of this, so the two sides see the
        // same order.
        iop::challenger::Challenger<H> c;
        params.observe(c);
        for (const auto& b : batches) c.observe_cap(b.merkle_tree.cap);
        for (const auto& ob : openings.batches) c.observe_extension_elements(ob.values);
        return c;
    }
};

// k0 polynomials in oracle 0, k1 in oracle 1 (R last when hiding).
template <class C>
Statement<C> make_statement(const FriConfig& config, std::size_t degree_bits, bool hiding, std::uint64_t seed,
                            std::size_t k0 = 3, std::size_t k1 = 2) {
    std::mt19937_64 rng(seed);
    Statement<C> s;
    s.params = config.fri_params(degree_bits, hiding);
    const std::size_t n = std::size_t{1} << degree_bits;
    util::timing::TimingTree timing;
    // Oracle 0 is never blinded. Oracle 1 is blinded exactly when hiding and takes its salt from a
    // generator seeded like the statement.
    s.batches.push_back(oracle::PolynomialBatch<C>::from_coeffs(random_polys(k0, n, rng), config.rate_bits, false,
                                                                config.cap_height, timing, nullptr));
    s.batches.push_back(oracle::PolynomialBatch<C>::from_coeffs(random_polys(k1, n, rng), config.rate_bits, hiding,
                                                                config.cap_height, timing, nullptr, seeded_salt(seed)));
    s.instance.oracles = {{k0, false}, {k1, hiding}};
    const QuadraticExtension zeta(random_element(rng), random_element(rng));
    // zeta times the generator of the subgroup of size 2^degree_bits.
    const QuadraticExtension g_zeta = zeta * QuadraticExtension(GoldilocksField::root_of_unity(degree_bits));
    FriBatchInfo at_zeta{zeta, FriPolynomialInfo::from_range(0, 0, k0)};
    const auto more = FriPolynomialInfo::from_range(1, 0, k1);
    // Batch 0 lists oracle 0's polynomials and then oracle 1's, so with hiding R, oracle 1's last
    // polynomial, ends batch 0.
    at_zeta.polynomials.insert(at_zeta.polynomials.end(), more.begin(), more.end());
    s.instance.batches = {at_zeta, FriBatchInfo{g_zeta, FriPolynomialInfo::from_range(0, 0, k0)}};
    for (const auto& b : s.instance.batches) {
        FriOpeningBatch ob;
        for (const auto& p : b.polynomials) {
            // Claimed values are the true evaluations of the stored coefficient polynomials at the
            // batch point, in the batch's polynomial order.
            ob.values.push_back(eval_at(s.batches[p.oracle_index].polynomials[p.polynomial_index], b.point));
        }
        s.openings.batches.push_back(ob);
    }
    return s;
}

}  // namespace trovek::fri::testing
