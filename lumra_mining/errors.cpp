/*
 * Turns C++ failures into Python exceptions. install_error_handling creates a single panic
 * exception class, kept in g_panic_type, and registers a translator. The translator lets pybind11
 * handle its own exceptions and bad_alloc, and raises the panic exception for every other C++
 * exception. py_err and value_err set RuntimeError or ValueError and return an error_already_set
 * for the caller to throw. g_panic_type stays null until install_error_handling has run.
 */
#include "lumra_mining/errors.hpp"

#include <exception>
#include <new>
#include <string>

#include "platform/panic.hpp"

namespace lumra_mining {
namespace {

PyObject* g_panic_type = nullptr;

// The indicator is set before error_already_set is constructed because its constructor fetches the
// error that is currently set.
py::error_already_set error_of_type(PyObject* type, std::string_view message) {
    PyErr_SetString(type, std::string(message).c_str());
    return py::error_already_set();
}

}  // namespace

PyObject* panic_exception_type() { return g_panic_type; }

void set_panic_from_current_exception() {
    try {
        // Rethrows the exception being handled so it can be sorted by type; outside a catch block
        // a bare throw ends the program.
        throw;
    } catch (const platform::Panic& e) {
        PyErr_SetString(g_panic_type, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(g_panic_type, e.what());
    } catch (...) {
        PyErr_SetString(g_panic_type, "internal failure (unknown exception)");
    }
}

void install_error_handling() {
    // Guards the class creation only; a second call still registers one more translator.
    if (g_panic_type == nullptr) {
        // Lives for the rest of the process, like the module.
        g_panic_type = PyErr_NewExceptionWithDoc(
            "lumra_mining.PanicException",
            "An internal failure inside lumra_mining. Derived from BaseException.",
            PyExc_BaseException, nullptr);
        if (g_panic_type == nullptr) throw py::error_already_set();
    }
    // Tried before pybind11's own translation. Python errors and pybind11's
    // typed exceptions pass through; a memory shortage stays MemoryError;
    // every other C++ exception is an internal failure.
    py::register_exception_translator([](std::exception_ptr p) {
        if (!p) return;
        try {
            std::rethrow_exception(p);
        } catch (const py::error_already_set&) {
            throw;
        } catch (const py::builtin_exception&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // Returning normally with the panic indicator set tells pybind11 the exception was
            // translated.
            set_panic_from_current_exception();
        }
    });
}

py::error_already_set py_err(std::string_view context, const platform::Error& error) {
    return py_err(context, error.message());
}

// For example, py_err("Mining failed", "bad header") gives RuntimeError "Mining failed: bad
// header".
py::error_already_set py_err(std::string_view context, std::string_view message) {
    std::string text(context);
    text += ": ";
    text += message;
    return error_of_type(PyExc_RuntimeError, text);
}

py::error_already_set value_err(const platform::Error& error) { return value_err(error.message()); }

py::error_already_set value_err(std::string_view message) { return error_of_type(PyExc_ValueError, message); }

}  // namespace lumra_mining
