// The module's entry point and its body.
//
// PyInit_lumra_mining is the only exported symbol. It builds the module once
// per process and runs the body, which adds, in this order: the logger set-up
// from the environment, __version__, the worker pool, the size constants, the
// classes, the general and version-2/3 functions, V1_PUBLICDATA_SIZE, the
// version-1 functions, the certificate-version constants and the
// certificate-version functions. Any failure of the body fails the import; an
// internal failure is raised as the panic exception, never as a crash.
//
// Every call into the module runs with the interpreter lock held, and the
// module never releases it; worker threads never touch Python objects.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <pybind11/pybind11.h>

#include "lumra_mining/errors.hpp"
#include "lumra_mining/registration.hpp"
#include "lumra_mining/thread_count.hpp"
#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace lumra_mining {

#ifdef LUMRA_TEST_HOOKS
void install_test_hooks();  // test_hooks.cpp
#endif

namespace {

namespace py = pybind11;

void add(py::module_& m, const char* name, py::object value) {
    if (PyModule_AddObjectRef(m.ptr(), name, value.ptr()) < 0) throw py::error_already_set();
}

void start_worker_pool() {
    const std::uint64_t requested = thread_count_from_env();
    // The pool takes its size as an int; a larger request cannot be served.
    if (requested > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        platform::panicf("the global worker pool failed to initialise: cannot start {} worker threads", requested);
    }
    std::size_t threads = 0;
    try {
        threads = platform::pool::init(static_cast<std::size_t>(requested));
    } catch (const std::exception& e) {
        platform::panicf("the global worker pool failed to initialise: {}", e.what());
    }
    platform::log::logger("lumra_mining")->debug("worker pool: {} threads", threads);
}

// The module body, run once.
void body(py::module_& m) {
    // 1. Logger; a configuration installed earlier in the process stays.
    (void)platform::log::init_from_env();
    // 2.
    add(m, "__version__", py::str("0.3.1"));
    // 3.
    start_worker_pool();
    // 4.
    add_size_constants(m);
    // 5.
    register_classes(m);
    // 6.
    register_general_and_v2_v3_functions(m);
    // 7.
    add(m, "V1_PUBLICDATA_SIZE", py::int_(kV1PublicDataSize));
    // 8.
    register_v1_functions(m);
    // 9.
    add(m, "CERT_VERSION_ZK_DENSE", py::int_(std::uint32_t{1}));
    add(m, "CERT_VERSION_ZK_MOE", py::int_(std::uint32_t{2}));
    add(m, "CERT_VERSION_ZK_V3", py::int_(std::uint32_t{3}));
    // 10.
    register_cert_version_functions(m);
}

// No per-module state (m_size 0): importing again in the same interpreter
// calls the entry point again, which hands back the module built first.
PyModuleDef g_definition = {PyModuleDef_HEAD_INIT, "lumra_mining", "", 0,
                            nullptr, nullptr, nullptr, nullptr, nullptr};
PyObject* g_module = nullptr;
PyInterpreterState* g_interpreter = nullptr;

PyObject* init_module() {
    if (g_module != nullptr) {
        if (PyInterpreterState_Get() != g_interpreter) {
            PyErr_SetString(PyExc_ImportError, "lumra_mining cannot be loaded into more than one interpreter");
            return nullptr;
        }
        return Py_NewRef(g_module);
    }
    pybind11::detail::get_internals();
    install_error_handling();

    PyObject* raw = PyModule_Create(&g_definition);
    if (raw == nullptr) return nullptr;
    auto m = py::reinterpret_steal<py::module_>(raw);
    {
        // Signatures and docs come from registration.hpp's texts, not pybind11.
        py::options options;
        options.disable_function_signatures();
        options.enable_user_defined_docstrings();
        body(m);
#ifdef LUMRA_TEST_HOOKS
        // Even in builds with tests, the hooks exist only in processes that
        // ask for them: a node never carries a way to poison its caches.
        if (const char* flag = std::getenv("LUMRA_TEST_HOOKS"); flag != nullptr && std::string_view(flag) == "1") {
            install_test_hooks();
        }
#endif
    }
    g_module = Py_NewRef(m.ptr());
    g_interpreter = PyInterpreterState_Get();
    return m.release().ptr();
}

}  // namespace
}  // namespace lumra_mining

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_lumra_mining() {
    try {
        return lumra_mining::init_module();
    } catch (pybind11::error_already_set& e) {
        e.restore();
    } catch (...) {
        if (lumra_mining::panic_exception_type() != nullptr) {
            lumra_mining::set_panic_from_current_exception();
        } else {
            PyErr_SetString(PyExc_ImportError, "lumra_mining failed to initialise");
        }
    }
    return nullptr;
}
