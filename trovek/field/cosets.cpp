/*
 * Checks that a subgroup of the given size has at least num_shifts cosets, counting them as (order
 * - 1) / subgroup_size, then returns that many consecutive powers of the coset shift, starting
 * from power 0.
 */
#include "trovek/field/cosets.hpp"
#include "trovek/field/big_uint.hpp"

#include "platform/panic.hpp"
#include "trovek/field/types.hpp"

namespace trovek::field {

std::vector<GoldilocksField> get_unique_coset_shifts(std::size_t subgroup_size, std::size_t num_shifts) {
    const std::uint32_t divisor = static_cast<std::uint32_t>(subgroup_size);
    if (divisor == 0) platform::panic("attempt to divide by zero");
    BigUint num_cosets = GoldilocksField::order();
    num_cosets -= 1;
    num_cosets /= divisor;
    if (num_cosets < num_shifts) platform::panic("The subgroup does not have enough distinct cosets");
    return powers(GoldilocksField::coset_shift()).take(num_shifts);
}

}  // namespace trovek::field
