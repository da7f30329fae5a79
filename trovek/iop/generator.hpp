// Witness generation: the generator interfaces, the output buffer and the
// two drivers.
//
//  - generate_partial_witness (watch-list driver): runs generators in
//    passes; a generator that did not finish runs again only when a target
//    it watches receives a value. Outputs of a pass reach the witness only
//    after the pass. With `record`, it returns the schedule: for each pass in
//    which some generator finished, the indices that finished in it.
//  - generate_partial_witness_fast (replay driver): runs a recorded schedule
//    pass by pass, each pass in parallel on the worker pool in work items of
//    4 generators, without watch lists.
//
// Both drivers refuse an incomplete or inconsistent witness, so that no
// unfilled witness reaches the prover: a generator left unfinished gives
// "{} generators weren't run" (their number); a value that contradicts the
// value already in its slot (from the inputs, another input of the same copy
// class, or a generator) gives the set-twice error naming the target; an
// error of a generator's run propagates unchanged.
//
// Generators are immutable and may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/iop/witness.hpp"

namespace trovek::plonk::circuit_data {
struct CommonCircuitData;  // defined with the circuit builder
}

namespace trovek::iop::generator {

using ext_target::ExtensionTarget;
using field::GoldilocksField;
using field::QuadraticExtension;
using plonk::circuit_data::CommonCircuitData;
using target::Target;
using witness::PartialWitness;
using witness::PartitionWitness;

// Append-only output of generator runs.
struct GeneratedValues {
    std::vector<std::pair<Target, GoldilocksField>> target_values;

    void set_target(const Target& t, GoldilocksField v) { target_values.emplace_back(t, v); }
    // Limb 0, then limb 1.
    void set_extension_target(const ExtensionTarget& et, QuadraticExtension v) {
        set_target(et.limbs[0], v.c0);
        set_target(et.limbs[1], v.c1);
    }
    std::size_t size() const { return target_values.size(); }
    void clear() { target_values.clear(); }
};

// The interface every generator object implements, in this slot order.
class WitnessGenerator {
public:
    virtual ~WitnessGenerator() = default;
    // Structural debug rendering.
    virtual std::string debug() const = 0;
    virtual std::string id() const = 0;
    // Targets whose arrival may let the generator make progress.
    virtual std::vector<Target> watch_list() const = 0;
    // Appends derived values to `out`; true when finished for good, false
    // when it could not do its work yet. An error is a real failure.
    virtual platform::Result<bool> run(const PartitionWitness& witness, GeneratedValues& out) const = 0;
    // Appends the generator's parameters (never used at run time).
    virtual platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const = 0;
};

// Owning handle of one generator; its position in the prover data's list is
// its generator index.
using WitnessGeneratorRef = std::unique_ptr<const WitnessGenerator>;

// What most generators implement: a fixed dependency list and one run.
// Implementations are plain classes with these members (no base class):
//   std::string id() const; std::vector<Target> dependencies() const;
//   platform::Status run_once(const PartitionWitness&, GeneratedValues&) const;
//   platform::Status serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const;
//   std::string debug() const;
template <class G>
concept SimpleGenerator = requires(const G g, const PartitionWitness& w, GeneratedValues& out,
                                   std::vector<std::uint8_t>& bytes, const CommonCircuitData& common) {
    { g.id() } -> std::convertible_to<std::string>;
    { g.dependencies() } -> std::convertible_to<std::vector<Target>>;
    { g.run_once(w, out) } -> std::same_as<platform::Status>;
    { g.serialize(bytes, common) } -> std::same_as<platform::Status>;
    { g.debug() } -> std::convertible_to<std::string>;
};

// Runs a simple generator once all its dependencies hold values.
template <SimpleGenerator G>
class SimpleGeneratorAdapter final : public WitnessGenerator {
public:
    explicit SimpleGeneratorAdapter(G inner) : inner_(std::move(inner)), deps_(inner_.dependencies()) {}

    std::string debug() const override {
        return fmt::format("SimpleGeneratorAdapter {{ _phantom: PhantomData<trovek::field::GoldilocksField>, inner: {} }}",
                           inner_.debug());
    }
    std::string id() const override { return inner_.id(); }
    std::vector<Target> watch_list() const override { return deps_; }
    // Not finished (no call, no output) while a dependency is missing;
    // otherwise run_once, whose error propagates.
    platform::Result<bool> run(const PartitionWitness& witness, GeneratedValues& out) const override {
        if (!witness.contains_all(deps_)) return false;
        TRY(inner_.run_once(witness, out));
        return true;
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override {
        return inner_.serialize(out, common);
    }

    const G& inner() const { return inner_; }

private:
    G inner_;
    std::vector<Target> deps_;
};

template <SimpleGenerator G>
WitnessGeneratorRef adapt(G generator) {
    return std::make_unique<SimpleGeneratorAdapter<G>>(std::move(generator));
}

// A list of passes, each a list of generator indices.
using Schedule = std::vector<std::vector<std::uint32_t>>;

// Slot number -> indices of the generators whose watch list holds a target
// of that slot (each index once per slot, in generator order).
using WatchIndex = std::map<std::size_t, std::vector<std::size_t>>;

// What witness generation reads of a circuit's prover and common data.
struct GenerationData {
    std::span<const WitnessGeneratorRef> generators;
    const WatchIndex* watch_index = nullptr;
    std::span<const std::size_t> representative_map;
    std::size_t num_wires = 0;
    std::size_t degree = 0;
};

// Builds the watch index of `generators` (what the circuit builder stores).
WatchIndex build_watch_index(std::span<const WitnessGeneratorRef> generators,
                             std::span<const std::size_t> representative_map, std::size_t num_wires,
                             std::size_t degree);

struct GenerationResult {
    PartitionWitness witness;
    Schedule schedule;  // empty unless recorded
};

[[nodiscard]] platform::Result<GenerationResult> generate_partial_witness(PartialWitness inputs,
                                                                          const GenerationData& data, bool record);

[[nodiscard]] platform::Result<PartitionWitness> generate_partial_witness_fast(PartialWitness inputs,
                                                                               const GenerationData& data,
                                                                               const Schedule& schedule);

}  // namespace trovek::iop::generator
