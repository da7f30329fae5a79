// How failures reach Python.
//
// - Argument and format errors: ValueError with the error's own message
//   (value_err).
// - Operational failures: RuntimeError "{context}: {message}" (py_err).
// - Internal failures (platform::Panic, or any other C++ exception that is not
//   one of the binding layer's own): the module's panic exception, one class
//   derived from BaseException so that `except Exception` does not swallow it.
// Only the outermost message of an error is shown; wrapped causes are not.
#pragma once

#include <string_view>

#include <pybind11/pybind11.h>

#include "platform/error.hpp"

namespace lumra_mining {

namespace py = pybind11;

// Creates the panic exception class (once per process) and installs the
// translation of C++ exceptions for every function of the module.
void install_error_handling();

// The panic exception class; install_error_handling must have run.
PyObject* panic_exception_type();

// Sets the panic exception for the exception currently being handled (call
// from a catch block): the Python error indicator is left set.
void set_panic_from_current_exception();

// RuntimeError "{context}: {message}" (the error's top-level text).
[[nodiscard]] py::error_already_set py_err(std::string_view context, const platform::Error& error);
// RuntimeError "{context}: {message}" with a fixed message.
[[nodiscard]] py::error_already_set py_err(std::string_view context, std::string_view message);
// ValueError with the error's top-level text.
[[nodiscard]] py::error_already_set value_err(const platform::Error& error);
[[nodiscard]] py::error_already_set value_err(std::string_view message);

}  // namespace lumra_mining
