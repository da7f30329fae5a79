// The configuration of one STARK proof: security level, number of challenge
// sets, FRI configuration and the preprocessed columns (trace columns that
// the outer verifier recomputes itself instead of trusting the commitment).
// Read-only while proving and verifying; built by the recursion set-up.
#pragma once

#include <cstddef>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/iop/challenger.hpp"

namespace vindra::config {

using trovek::field::GoldilocksField;

struct StarkConfig {
    std::size_t security_bits = 0;
    std::size_t num_challenges = 0;
    trovek::fri::FriConfig fri_config;
    std::vector<std::size_t> preprocessed_columns;

    // The transcript prefix, element by element: security_bits,
    // num_challenges, the FRI configuration, then the list [number of
    // preprocessed columns, every index in list order].
    template <class H>
    void observe(trovek::iop::challenger::Challenger<H>& challenger) const {
        challenger.observe_element(GoldilocksField(security_bits));
        challenger.observe_element(GoldilocksField(num_challenges));
        fri_config.observe(challenger);
        std::vector<GoldilocksField> list;
        list.reserve(preprocessed_columns.size() + 1);
        list.push_back(GoldilocksField(preprocessed_columns.size()));
        for (const std::size_t c : preprocessed_columns) list.push_back(GoldilocksField(c));
        challenger.observe_elements(list);
    }

    // The FRI parameters for a trace of 2^degree_bits rows; STARK commitments
    // are never blinded, so hiding is always false.
    trovek::fri::FriParams fri_params(std::size_t degree_bits) const {
        return fri_config.fri_params(degree_bits, false);
    }
};

}  // namespace vindra::config
