// The circuit form of a STARK proof: the same records as proof.hpp with
// every value a target. They are allocated while the recursion circuit is
// built (recursive_verifier.hpp, add_virtual_stark_proof_with_pis) and
// filled from a native proof when it is proved; the allocation order fixes
// the numbering of the circuit's virtual targets.
#pragma once

#include <optional>
#include <vector>

#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"

namespace vindra::proof {

using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;

struct StarkOpeningSetTarget {
    std::vector<ExtensionTarget> local_values;
    std::vector<ExtensionTarget> next_values;
    std::optional<std::vector<ExtensionTarget>> aux_values;
    std::optional<std::vector<ExtensionTarget>> aux_next_values;
    std::optional<std::vector<Target>> ctl_zs_first;  // cross-table first values: always absent here
    std::optional<std::vector<ExtensionTarget>> quotient_values;

    // The zeta batch (local, auxiliary, quotient values) and the g zeta batch
    // (next and auxiliary next values), the order of StarkOpeningSet's. The
    // circuit has no cross-table batch: present ctl_zs_first is the internal
    // failure "assertion failed: self.ctl_zs_first.is_none()".
    trovek::fri::structure::FriOpeningsTarget to_fri_openings() const;
};

struct StarkProofTarget {
    trovek::hash::merkle_tree::MerkleCapTarget trace_cap;
    std::optional<trovek::hash::merkle_tree::MerkleCapTarget> aux_cap;
    std::optional<trovek::hash::merkle_tree::MerkleCapTarget> quotient_cap;
    StarkOpeningSetTarget openings;
    trovek::fri::proof::FriProofTarget opening_proof;
    // log2 of the trace length, a witness value: one circuit serves every
    // degree up to the one its targets were made for.
    Target degree_bits;
};

struct StarkProofWithPublicInputsTarget {
    StarkProofTarget proof;
    std::vector<Target> public_inputs;
};

}  // namespace vindra::proof
