#include "trovek/field/goldilocks_field.hpp"

#include "platform/panic.hpp"

namespace trovek::field {

GoldilocksField GoldilocksField::inverse() const {
    auto inv = try_inverse();
    if (!inv) platform::panic("Tried to invert zero");
    return *inv;
}

}  // namespace trovek::field
