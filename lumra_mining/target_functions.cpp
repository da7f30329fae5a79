// penalized_target_bound: a target scaled by the rank-penalised work of a
// configuration, as Python ints.
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/functions.hpp"
#include "lumra_mining/python_values.hpp"
#include "platform/u256.hpp"

namespace lumra_mining {

using holvex::api::proof::MiningConfiguration;

void register_penalized_target_bound(py::module_& m) {
    def_function(m, "penalized_target_bound", "(target, mining_config)", nullptr, [](const BoundArguments& args) {
        // The configuration is read in place for the duration of the call.
        const MiningConfiguration& config =
            args.get(1, [](py::handle v) -> const MiningConfiguration& {
                return convert::instance<MiningConfiguration>(v, "MiningConfiguration");
            });
        // The target is not converted: whatever its to_bytes(32, "little")
        // returns is read (for an int, its 32-byte little-endian form; its
        // OverflowError passes unchanged).
        py::object le = args.raw(0).attr("to_bytes")(32, "little");
        if (!PyBytes_Check(le.ptr())) convert::type_mismatch(le, "bytes");
        const auto bytes = convert::bytes(le);
        if (bytes.size() != 32) throw value_err(fmt::format("to_bytes returned {} bytes, expected 32", bytes.size()));
        const auto target = platform::u256_from_le(std::span<const std::uint8_t, 32>(bytes.data(), 32));

        const auto bound = holvex::api::sanity_checks::penalized_target_bound(target, config);
        if (!bound) return py::object(py::none());
        const auto out = platform::u256_to_le(*bound);
        return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyLong_Type))
            .attr("from_bytes")(to_bytes(out), "little");
    });
}

}  // namespace lumra_mining
