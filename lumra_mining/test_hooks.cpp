// Test-only entry points, compiled into builds with tests only. They live in
// a separate module object, "lumra_mining._testing", that is entered in
// sys.modules but is not an attribute of lumra_mining, so the module's own
// namespace is unchanged:
//
//   cache_size(version)          entries of the cache of proof version
//                                2 (versions 2 and 3) or 1
//   panic_under_cache(version)   an internal failure raised while that
//                                cache's lock is held (it poisons the cache)
#include <pybind11/pybind11.h>

#include "lumra_mining/circuit_caches.hpp"
#include "platform/panic.hpp"

namespace lumra_mining {

namespace {

template <class Body>
py::object on_cache(int version, Body body) {
    if (version == 2) return with_circuit_cache([&](auto& cache) { return body(cache); });
    if (version == 1) return with_v1_circuit_cache([&](auto& cache) { return body(cache); });
    throw value_err("no circuit cache for this proof version");
}

}  // namespace

void install_test_hooks() {
    auto hooks = py::reinterpret_steal<py::module_>(PyModule_New("lumra_mining._testing"));
    if (!hooks) throw py::error_already_set();
    hooks.def("cache_size", [](int version) {
        return on_cache(version, [](const auto& cache) -> py::object { return py::int_(cache.size()); });
    });
    hooks.def("panic_under_cache", [](int version) {
        return on_cache(version, [](auto&) -> py::object { platform::panic("injected internal failure"); });
    });
    py::module_::import("sys").attr("modules")["lumra_mining._testing"] = hooks;
}

}  // namespace lumra_mining
