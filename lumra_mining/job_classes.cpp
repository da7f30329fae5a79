// Python classes of the job records: PeriodicPattern, IncompleteBlockHeader,
// MiningConfiguration, MoEConfig and MMAType. Record arguments are copied at
// call time; getters of record-typed and byte-string fields return new
// objects; setters convert types and validate nothing.
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/periodic_pattern.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/classes.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/python_values.hpp"

namespace lumra_mining {

using holvex::api::proof::IncompleteBlockHeader;
using holvex::api::proof::MiningConfiguration;
using holvex::api::proof::MMAType;
using holvex::api::proof::MoEConfig;
using holvex::api::proof::PeriodicPattern;

namespace {

// These helpers copy the record out of a Python instance, passing the class name to
// convert::instance. Constructors and setters both use them.
PeriodicPattern pattern_arg(py::handle v) { return convert::instance<PeriodicPattern>(v, "PeriodicPattern"); }
MMAType mma_type_arg(py::handle v) { return convert::instance<MMAType>(v, "MMAType"); }
MoEConfig moe_config_arg(py::handle v) { return convert::instance<MoEConfig>(v, "MoEConfig"); }

// A 32-byte hash given as any sequence of 32 ints 0..255.
std::array<std::uint8_t, 32> hash32(py::handle v) {
    // Any element outside 0..255 is rejected by convert::byte_vector before the length is looked
    // at.
    const auto bytes = convert::byte_vector(v);
    // For example, a 31-item list raises ValueError "expected a sequence of length 32 (got 31)".
    if (bytes.size() != 32) {
        throw value_err(fmt::format("expected a sequence of length 32 (got {})", bytes.size()));
    }
    // out is left uninitialised on purpose: the size check above guarantees that the copy
    // overwrites all 32 bytes.
    std::array<std::uint8_t, 32> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

template <class T>
py::object decode(const platform::Result<T>& decoded) {
    // A failed parse becomes a ValueError carrying the parser's message. On success the value is
    // wrapped in a new Python object of T's class. The from_list and from_bytes static methods
    // share this path.
    if (!decoded) throw value_err(decoded.error());
    return new_object(*decoded);
}

}  // namespace

void register_periodic_pattern(py::module_& m) {
    PyClass<PeriodicPattern>(
        m, "PeriodicPattern", "(shape)",
        "A periodic pattern of indices, represented as a generalized arithmetic progression.\n"
        "Shape is a fixed-size array of (stride, length) tuples that define the 3D arithmetic progression.\n"
        "a * stride[0] + b * stride[1] + c * stride[2] for a < length[0], b < length[1], c < length[2].")
        .init("(shape)",
              [](const BoundArguments& args) {
                  // Each element must convert to a (stride, length) pair of u32 values, otherwise
                  // the conversion raises.
                  const auto pairs = args.get(0, [](py::handle v) {
                      return convert::list(v, [](py::handle p) { return convert::pair(p, convert::u32, convert::u32); });
                  });
                  // The element count must match exactly. Checking it before the copy keeps
                  // std::copy within the fixed-size Shape. For example, two pairs are rejected
                  // when NUM_DIMS is 3.
                  if (pairs.size() != PeriodicPattern::NUM_DIMS) {
                      throw value_err(fmt::format("shape must have exactly {} elements", PeriodicPattern::NUM_DIMS));
                  }
                  PeriodicPattern::Shape shape;
                  std::copy(pairs.begin(), pairs.end(), shape.begin());
                  return PeriodicPattern(shape);
              })
        .method("to_list", "()", nullptr,
                [](PeriodicPattern& p, const BoundArguments&) -> py::object { return to_int_list(p.to_list()); })
        .method("is_valid", "()", nullptr,
                [](PeriodicPattern& p, const BoundArguments&) -> py::object { return py::bool_(p.is_valid()); })
        .method("to_bytes", "()", nullptr,
                [](PeriodicPattern& p, const BoundArguments&) -> py::object { return to_bytes(p.to_bytes()); })
        .method("offset_is_valid", "(offset)", nullptr,
                [](PeriodicPattern& p, const BoundArguments& args) -> py::object {
                    // The offset is converted as u32, so a negative or oversized int fails in the
                    // conversion before offset_is_valid runs.
                    return py::bool_(p.offset_is_valid(args.get(0, convert::u32)));
                })
        .static_method("from_list", "(pattern)", nullptr,
                       [](const BoundArguments& args) -> py::object {
                           // An invalid list raises ValueError through decode, with the message
                           // from from_list.
                           return decode(PeriodicPattern::from_list(args.get(0, convert::u32_list)));
                       })
        .static_method("from_bytes", "(data)", nullptr,
                       [](const BoundArguments& args) -> py::object {
                           return decode(PeriodicPattern::from_bytes(args.get(0, convert::byte_vector)));
                       })
        .readonly("shape",
                  [](const PeriodicPattern& p) -> py::object {
                      // A new list of tuples is built on each read, so changing the returned list
                      // leaves the pattern as it was.
                      py::list out;
                      for (const auto& [stride, length] : p.shape) out.append(py::make_tuple(stride, length));
                      return out;
                  })
        .readonly("size", [](const PeriodicPattern& p) -> py::object { return py::int_(p.size()); })
        .readonly("period", [](const PeriodicPattern& p) -> py::object { return py::int_(p.period()); })
        .class_attr("NUM_DIMS", py::int_(PeriodicPattern::NUM_DIMS));
}

void register_incomplete_block_header(py::module_& m) {
    PyClass<IncompleteBlockHeader>(
        m, "IncompleteBlockHeader", "(version, prev_block, merkle_root, timestamp, nbits)",
        "The block header that is set by the verifier and for which the proof should apply.\n"
        "Serialized by miner/node field by field in little endian and with hash bytes reversed.")
        .init("(version, prev_block, merkle_root, timestamp, nbits)",
              [](const BoundArguments& args) {
                  // h starts default-constructed, and each field is then assigned from its
                  // argument.
                  IncompleteBlockHeader h;
                  h.version = args.get(0, convert::u32);
                  // The two hashes are read as vectors of any length because their size is only
                  // checked once all five arguments have converted.
                  const auto prev_block = args.get(1, convert::byte_vector);
                  const auto merkle_root = args.get(2, convert::byte_vector);
                  h.timestamp = args.get(3, convert::u32);
                  h.nbits = args.get(4, convert::u32);
                  // Because of this order, a wrong type in timestamp or nbits is reported ahead of
                  // a bad hash length. One message covers both hash fields.
                  if (prev_block.size() != 32 || merkle_root.size() != 32) {
                      throw value_err("prev_block and merkle_root must be 32 bytes");
                  }
                  // Both sizes are 32 at this point, so each copy fills its array exactly.
                  std::copy(prev_block.begin(), prev_block.end(), h.prev_block.begin());
                  std::copy(merkle_root.begin(), merkle_root.end(), h.merkle_root.begin());
                  return h;
              })
        .readwrite(
            "version", [](const IncompleteBlockHeader& h) -> py::object { return py::int_(h.version); },
            [](IncompleteBlockHeader& h, py::handle v) { h.version = convert::u32(v); })
        .readwrite(
            "prev_block", [](const IncompleteBlockHeader& h) -> py::object { return to_bytes(h.prev_block); },
            [](IncompleteBlockHeader& h, py::handle v) { h.prev_block = hash32(v); })
        .readwrite(
            "merkle_root", [](const IncompleteBlockHeader& h) -> py::object { return to_bytes(h.merkle_root); },
            [](IncompleteBlockHeader& h, py::handle v) { h.merkle_root = hash32(v); })
        .readwrite(
            "timestamp", [](const IncompleteBlockHeader& h) -> py::object { return py::int_(h.timestamp); },
            [](IncompleteBlockHeader& h, py::handle v) { h.timestamp = convert::u32(v); })
        .readwrite(
            "nbits", [](const IncompleteBlockHeader& h) -> py::object { return py::int_(h.nbits); },
            [](IncompleteBlockHeader& h, py::handle v) { h.nbits = convert::u32(v); })
        .method("to_bytes", "()",
                "Format: version(4) | prev_block(32, reversed) | merkle_root(32, reversed) | timestamp(4) | nbits(4)",
                [](IncompleteBlockHeader& h, const BoundArguments&) -> py::object { return to_bytes(h.to_bytes()); })
        .static_method("from_bytes", "(data)", nullptr,
                       [](const BoundArguments& args) -> py::object {
                           // Input that from_bytes cannot parse raises ValueError with the
                           // parser's message.
                           return decode(IncompleteBlockHeader::from_bytes(args.get(0, convert::byte_vector)));
                       })
        .class_attr("SERIALIZED_SIZE", py::int_(IncompleteBlockHeader::SERIALIZED_SIZE));
}

void register_mining_configuration(py::module_& m) {
    PyClass<MiningConfiguration>(
        m, "MiningConfiguration", "(common_dim, rank, mma_type, rows_pattern, cols_pattern, moe=None)",
        "The parameters a miner must commit to before starting to mine.\n"
        "Serialized by miner/node field by field in little endian (52 bytes total).\n"
        "rows_pattern and cols_pattern define periodic index patterns that partition\n"
        "the A rows and B columns respectively.\n"
        "\n"
        "The trailing 32-byte region encodes the MoE config: `e(2) | top_k(2) | zero-padding(28)`.\n"
        "`e` doubles as the mode discriminant \u2014 `e == 0` is a standard job (`moe == None`),\n"
        "`e > 0` is GROUPED_GEMM. Both `e` and `top_k` are committed in the `job_key`.")
        .init("(common_dim, rank, mma_type, rows_pattern, cols_pattern, moe=None)",
              [](const BoundArguments& args) {
                  // The arguments are converted in signature order, and the first failure raises.
                  MiningConfiguration c;
                  c.common_dim = args.get(0, convert::u32);
                  c.rank = args.get(1, convert::u16);
                  // mma_type, rows_pattern and cols_pattern are copies of the argument instances,
                  // so changing those Python objects later does not reach c.
                  c.mma_type = args.get(2, mma_type_arg);
                  c.rows_pattern = args.get(3, pattern_arg);
                  c.cols_pattern = args.get(4, pattern_arg);
                  // moe may be left out, and whatever args.optional yields is stored in c.moe as
                  // it is.
                  c.moe = args.optional(5, moe_config_arg);
                  return c;
              })
        .readwrite(
            "common_dim", [](const MiningConfiguration& c) -> py::object { return py::int_(c.common_dim); },
            [](MiningConfiguration& c, py::handle v) { c.common_dim = convert::u32(v); })
        .readwrite(
            "rank", [](const MiningConfiguration& c) -> py::object { return py::int_(c.rank); },
            [](MiningConfiguration& c, py::handle v) { c.rank = convert::u16(v); })
        .readwrite(
            "mma_type", [](const MiningConfiguration& c) { return new_object(c.mma_type); },
            [](MiningConfiguration& c, py::handle v) { c.mma_type = mma_type_arg(v); })
        .readwrite(
            "rows_pattern", [](const MiningConfiguration& c) { return new_object(c.rows_pattern); },
            [](MiningConfiguration& c, py::handle v) { c.rows_pattern = pattern_arg(v); })
        .readwrite(
            "cols_pattern", [](const MiningConfiguration& c) { return new_object(c.cols_pattern); },
            [](MiningConfiguration& c, py::handle v) { c.cols_pattern = pattern_arg(v); })
        .readwrite(
            "moe",
            [](const MiningConfiguration& c) -> py::object {
                // Returns None when no MoE config is set. Otherwise the result is a new MoEConfig
                // object, so assigning to its fields leaves this configuration unchanged; assign a
                // whole MoEConfig back to moe instead.
                return c.moe ? new_object(*c.moe) : py::object(py::none());
            },
            [](MiningConfiguration& c, py::handle v) {
                // None clears the config. Any other value must be a MoEConfig instance, and its
                // record is copied in.
                c.moe = v.is_none() ? std::nullopt : std::optional<MoEConfig>(moe_config_arg(v));
            },
            "MoE config. `None` for a standard job, `Some` for GROUPED_GEMM. Serialized\n"
            "into the 32-byte trailer. (32 bytes)")
        .readonly(
            "hash_tile_h", [](const MiningConfiguration& c) -> py::object { return py::int_(c.hash_tile_h()); },
            "Height of the hash tile (number of rows in the pattern).")
        .readonly(
            "hash_tile_w", [](const MiningConfiguration& c) -> py::object { return py::int_(c.hash_tile_w()); },
            "Width of the hash tile (number of columns in the pattern).")
        .readonly("rounded_common_dim",
                  [](const MiningConfiguration& c) -> py::object { return py::int_(c.rounded_common_dim()); })
        .method("to_bytes", "()", nullptr,
                [](MiningConfiguration& c, const BoundArguments&) -> py::object { return to_bytes(c.to_bytes()); })
        .static_method("from_bytes", "(data)", nullptr,
                       [](const BoundArguments& args) -> py::object {
                           // Uses the same ValueError path as the other from_bytes methods.
                           return decode(MiningConfiguration::from_bytes(args.get(0, convert::byte_vector)));
                       })
        .class_attr("SERIALIZED_SIZE", py::int_(MiningConfiguration::SERIALIZED_SIZE));
}

void register_moe_config(py::module_& m) {
    PyClass<MoEConfig>(m, "MoEConfig", "(e, top_k)",
                       "Mining configuration for a Mixture-of-Experts (GROUPED_GEMM) job.\n"
                       "\n"
                       "Its presence on [`MiningConfiguration`] is what selects GROUPED_GEMM mode: a\n"
                       "standard job has `moe == None`, a GROUPED_GEMM job has `moe == Some(..)`. The\n"
                       "fields are committed in the `job_key` because they live inside the serialized\n"
                       "[`MiningConfiguration`] trailer.")
        .init("(e, top_k)",
              [](const BoundArguments& args) {
                  // Both fields are converted as u16. Their values are not checked against each
                  // other.
                  MoEConfig c;
                  c.e = args.get(0, convert::u16);
                  c.top_k = args.get(1, convert::u16);
                  return c;
              })
        .readwrite(
            "e", [](const MoEConfig& c) -> py::object { return py::int_(c.e); },
            [](MoEConfig& c, py::handle v) { c.e = convert::u16(v); })
        .readwrite(
            "top_k", [](const MoEConfig& c) -> py::object { return py::int_(c.top_k); },
            [](MoEConfig& c, py::handle v) { c.top_k = convert::u16(v); });
}

// The signature argument is null and init is never called, so Python has no way to build an
// MMAType.
void register_mma_type(py::module_& m) {
    // No constructor: the one value is the class attribute.
    PyClass<MMAType> cls(m, "MMAType", nullptr,
                         "Matrix multiply-accumulate type.\n"
                         "Initial blockchain version only support 0 denoting Int7xInt7ToInt32.");
    // The dtype text is copied into a new Python str on each read.
    cls.readonly(
        "tensor_dtype", [](const MMAType& t) -> py::object { return py::str(std::string(holvex::api::proof::tensor_dtype(t))); },
        "Returns the torch dtype name for this MMA type.");
    // Equal to another MMAType with the same value, or to an int in the u16
    // range holding that value; any other comparison is left to Python.
    const auto equal = [](py::handle self, py::handle other) -> std::optional<bool> {
        // self is converted first, so calling __eq__ with a self that is not an MMAType raises
        // instead of returning NotImplemented.
        const MMAType t = mma_type_arg(self);
        // The isinstance check comes before conversion so that objects of other classes fall
        // through to NotImplemented instead of raising.
        if (py::isinstance<MMAType>(other)) return mma_type_arg(other) == t;
        if (PyLong_Check(other.ptr())) {
            int overflow = 0;
            // The overflow flag catches ints too large for long long without raising an exception.
            // For example, 70000 fails the 0xffff bound, so the result is NotImplemented and
            // Python falls back to identity, making == False.
            const long long v = PyLong_AsLongLongAndOverflow(other.ptr(), &overflow);
            if (overflow != 0 || v < 0 || v > 0xffff) return std::nullopt;
            // True and False pass PyLong_Check, so they compare as 1 and 0.
            return v == static_cast<long long>(t);
        }
        return std::nullopt;
    };
    const auto verdict = [](std::optional<bool> r) -> py::object {
        // The borrow adds a reference to the shared NotImplemented singleton, which the returned
        // object then owns.
        return r ? py::object(py::bool_(*r)) : py::reinterpret_borrow<py::object>(Py_NotImplemented);
    };
    cls.cls().def("__eq__", [=](py::handle self, py::handle other) { return verdict(equal(self, other)); });
    cls.cls().def("__ne__", [=](py::handle self, py::handle other) {
        const auto r = equal(self, other);
        // Only a definite answer is negated. NotImplemented passes through, so Python's fallback
        // for != still applies.
        return verdict(r ? std::optional<bool>(!*r) : std::nullopt);
    });
    // Returns the value as a u16, which pybind11 converts to a Python int.
    cls.cls().def("__int__", [](py::handle self) { return static_cast<std::uint16_t>(mma_type_arg(self)); });
    cls.cls().def("__repr__", [](py::handle self) {
        // The conversion is done only to reject a self that is not an MMAType. The text is fixed,
        // matching the one class attribute.
        mma_type_arg(self);
        return "MMAType.Int7xInt7ToInt32";
    });
    // The instance is made once at registration, so each read of the attribute returns that same
    // object.
    cls.class_attr("Int7xInt7ToInt32", new_object(MMAType::Int7xInt7ToInt32));
}

}  // namespace lumra_mining
