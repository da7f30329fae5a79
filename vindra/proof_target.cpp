/*
 * Flattens the in-circuit opening targets into two FRI batches in native order: at zeta (local,
 * auxiliary, quotient) and at g zeta (next, auxiliary next).
 */
#include "vindra/proof_target.hpp"

#include "platform/panic.hpp"

namespace vindra::proof {

trovek::fri::structure::FriOpeningsTarget StarkOpeningSetTarget::to_fri_openings() const {
    // Cross-table first values have no batch here, so their presence stops the build.
    if (ctl_zs_first) platform::panic("assertion failed: self.ctl_zs_first.is_none()");
    trovek::fri::structure::FriOpeningBatchTarget at_zeta{local_values};
    if (aux_values) at_zeta.values.insert(at_zeta.values.end(), aux_values->begin(), aux_values->end());
    if (quotient_values) at_zeta.values.insert(at_zeta.values.end(), quotient_values->begin(), quotient_values->end());
    trovek::fri::structure::FriOpeningBatchTarget at_next{next_values};
    if (aux_next_values) at_next.values.insert(at_next.values.end(), aux_next_values->begin(), aux_next_values->end());
    return {{std::move(at_zeta), std::move(at_next)}};
}

}  // namespace vindra::proof
