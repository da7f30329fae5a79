// The records of a STARK proof: the opening set at zeta and g zeta, the proof
// (caps, openings, FRI proof) and the proof with its public inputs. They live
// only between the prover and the recursion that writes them into a witness;
// nothing serialises them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/pool.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/merkle_tree.hpp"

namespace vindra::proof {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using trovek::fri::structure::FriOpeningBatch;
using trovek::fri::structure::FriOpenings;

// Every committed polynomial of a batch at x (coefficients lifted to the
// extension, Horner from the top), one task per polynomial, in order.
template <class C>
std::vector<QuadraticExtension> eval_batch_at(const trovek::fri::oracle::PolynomialBatch<C>& batch,
                                              QuadraticExtension x) {
    return platform::pool::map(batch.polynomials.size(), [&](std::size_t i) {
        const auto& coeffs = batch.polynomials[i].coeffs;
        QuadraticExtension acc = QuadraticExtension::zero();
        for (std::size_t k = coeffs.size(); k-- > 0;) acc = acc * x + QuadraticExtension(coeffs[k]);
        return acc;
    });
}

struct StarkOpeningSet {
    std::vector<QuadraticExtension> local_values;
    std::vector<QuadraticExtension> next_values;
    std::optional<std::vector<QuadraticExtension>> aux_values;
    std::optional<std::vector<QuadraticExtension>> aux_next_values;
    std::optional<std::vector<GoldilocksField>> ctl_zs_first;  // cross-table first values: always absent here
    std::optional<std::vector<QuadraticExtension>> quotient_values;

    // The trace at zeta and g zeta, the auxiliary polynomials (if committed)
    // at both, the quotient chunks (if committed) at zeta. No cross-table
    // values exist in this system.
    template <class C>
    static StarkOpeningSet create(QuadraticExtension zeta, GoldilocksField g,
                                  const trovek::fri::oracle::PolynomialBatch<C>& trace_commitment,
                                  const trovek::fri::oracle::PolynomialBatch<C>* auxiliary_commitment,
                                  const trovek::fri::oracle::PolynomialBatch<C>* quotient_commitment) {
        const QuadraticExtension zeta_next = zeta * g;
        StarkOpeningSet s;
        s.local_values = eval_batch_at(trace_commitment, zeta);
        s.next_values = eval_batch_at(trace_commitment, zeta_next);
        if (auxiliary_commitment != nullptr) {
            s.aux_values = eval_batch_at(*auxiliary_commitment, zeta);
            s.aux_next_values = eval_batch_at(*auxiliary_commitment, zeta_next);
        }
        if (quotient_commitment != nullptr) s.quotient_values = eval_batch_at(*quotient_commitment, zeta);
        return s;
    }

    // The zeta batch (local, auxiliary, quotient values) and the g zeta batch
    // (next and auxiliary next values); a third batch of the cross-table
    // first values lifted to (c, 0) only when they are present.
    FriOpenings to_fri_openings() const {
        FriOpeningBatch at_zeta{local_values};
        if (aux_values) at_zeta.values.insert(at_zeta.values.end(), aux_values->begin(), aux_values->end());
        if (quotient_values) {
            at_zeta.values.insert(at_zeta.values.end(), quotient_values->begin(), quotient_values->end());
        }
        FriOpeningBatch at_next{next_values};
        if (aux_next_values) {
            at_next.values.insert(at_next.values.end(), aux_next_values->begin(), aux_next_values->end());
        }
        FriOpenings out{{std::move(at_zeta), std::move(at_next)}};
        if (ctl_zs_first) {
            FriOpeningBatch first;
            for (const auto v : *ctl_zs_first) first.values.push_back(QuadraticExtension(v));
            out.batches.push_back(std::move(first));
        }
        return out;
    }
};

template <class C>
struct StarkProof {
    using H = typename C::Hasher;
    trovek::hash::merkle_tree::MerkleCap<H> trace_cap;
    std::optional<trovek::hash::merkle_tree::MerkleCap<H>> aux_cap;
    std::optional<trovek::hash::merkle_tree::MerkleCap<H>> quotient_cap;
    StarkOpeningSet openings;
    trovek::fri::proof::FriProof<H> opening_proof;
};

template <class C>
struct StarkProofWithPublicInputs {
    StarkProof<C> proof;
    std::vector<GoldilocksField> public_inputs;
};

}  // namespace vindra::proof
