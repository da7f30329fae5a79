// The two witness-generation drivers over small hand-built generator graphs:
// pass structure and recorded schedules, the failure cases (unfinished
// generators, conflicting values, generator errors) and parallel replay
// against the watch-list driver.
#include "trovek/iop/generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "trovek/iop/builtin_generators.hpp"

namespace {

using trovek::field::GoldilocksField;
using namespace trovek::iop::generator;
using trovek::iop::target::Target;

// out = a + b (or a alone when b is absent from the list).
struct AddGen {
    std::vector<Target> inputs;
    Target out;
    std::string id() const { return "AddGen"; }
    std::vector<Target> dependencies() const { return inputs; }
    // Reads every input with get_target, which the adapter only allows once all dependencies are
    // present; with one input the output equals it.
    platform::Status run_once(const PartitionWitness& w, GeneratedValues& o) const {
        GoldilocksField s = GoldilocksField::zero();
        for (const auto& t : inputs) s += w.get_target(t);
        o.set_target(out, s);
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const { return {}; }
    std::string debug() const { return "AddGen"; }
};

struct FailGen {
    Target dep;
    std::string id() const { return "FailGen"; }
    std::vector<Target> dependencies() const { return {dep}; }
    platform::Status run_once(const PartitionWitness&, GeneratedValues&) const {
        // Fails on every run, so it tests that a generator's error reaches the driver's caller
        // unchanged.
        return platform::fail("Incorrect input value provided");
    }
    platform::Status serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const { return {}; }
    std::string debug() const { return "FailGen"; }
};

// A circuit of `num_virtual` virtual targets only (no wire rows), each its
// own slot unless joined.
struct Circuit {
    // With num_wires and degree both 0, virtual target i has flat witness index i, so reps[i] is
    // target i's representative.
    std::vector<WitnessGeneratorRef> generators;
    std::vector<std::size_t> reps;
    WatchIndex watch;
    GenerationData data;

    explicit Circuit(std::size_t num_virtual) {
        reps.resize(num_virtual);
        std::iota(reps.begin(), reps.end(), 0);
    }
    // Points b at a's current representative; joining works only in this direction and takes
    // whatever a was already joined to.
    void join(std::size_t a, std::size_t b) { reps[b] = reps[a]; }
    const GenerationData& finish() {
        // Call once, after every generator is pushed. data keeps a span over generators and a
        // pointer to watch, so a Circuit must not be copied or moved after finish.
        watch = build_watch_index(generators, reps, 0, 0);
        data = GenerationData{generators, &watch, reps, 0, 0};
        return data;
    }
};

Target v(std::size_t i) { return Target::virtual_target(i); }

PartialWitness inputs_of(std::initializer_list<std::pair<std::size_t, std::uint64_t>> kv) {
    PartialWitness pw;
    // Each input must be accepted by the partial witness, otherwise the expectation fails.
    for (auto [i, x] : kv) EXPECT_TRUE(pw.set_target(v(i), GoldilocksField(x)).has_value());
    return pw;
}

TEST(WatchListDriverTest, ChainRunsInThreePasses) {
    Circuit c(4);
    // Index 0 = C (needs B's output), 1 = B (needs A's), 2 = A (needs the input).
    c.generators.push_back(adapt(AddGen{{v(2)}, v(3)}));
    // The chain is listed backwards, so each pass finishes one generator: pass 1 only A (index 2)
    // has its input, its output wakes B, and B's wakes C, giving {{2}, {1}, {0}}.
    c.generators.push_back(adapt(AddGen{{v(1)}, v(2)}));
    c.generators.push_back(adapt(AddGen{{v(0)}, v(1)}));
    const auto& data = c.finish();
    auto r = generate_partial_witness(inputs_of({{0, 5}}), data, true);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->schedule, (Schedule{{2}, {1}, {0}}));
    EXPECT_EQ(r->witness.get_target(v(3)), GoldilocksField(5));

    // Without record, the witness is the same and the schedule stays empty.
    auto plain = generate_partial_witness(inputs_of({{0, 5}}), data, false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->schedule.empty());
    EXPECT_EQ(plain->witness.get_target(v(3)), GoldilocksField(5));
}

TEST(WatchListDriverTest, IndependentGeneratorsFinishInOnePass) {
    Circuit c(3);
    // These generators have no dependencies, so all three finish in the first pass, recorded in
    // index order.
    for (std::size_t i = 0; i < 3; ++i) c.generators.push_back(adapt(RandomValueGenerator{v(i)}));
    auto r = generate_partial_witness(PartialWitness{}, c.finish(), true);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->schedule, (Schedule{{0, 1, 2}}));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LT(r->witness.get_target(v(i)).value, GoldilocksField::ORDER);
}

TEST(WatchListDriverTest, FailureCases) {
    {
        Circuit c(3);
        // v(0) never gets a value, so the first never runs and the second waits on it forever: 2
        // unfinished.
        c.generators.push_back(adapt(AddGen{{v(0)}, v(1)}));  // its input never arrives
        c.generators.push_back(adapt(AddGen{{v(1)}, v(2)}));
        const auto r = generate_partial_witness(PartialWitness{}, c.finish(), true);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "2 generators weren't run");
    }
    {
        Circuit c(2);
        c.generators.push_back(adapt(FailGen{v(0)}));
        const auto r = generate_partial_witness(inputs_of({{0, 1}}), c.finish(), true);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "Incorrect input value provided");
    }
    {
        // Two inputs of one copy class that disagree.
        Circuit c(3);
        // v(0) and v(1) share one slot, so the inputs 3 and 4 clash before any generator runs.
        c.join(0, 1);
        const auto r = generate_partial_witness(inputs_of({{0, 3}, {1, 4}}), c.finish(), true);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().message().find("was set twice with different values"), std::string::npos);
    }
    {
        // A generated value that contradicts an input.
        Circuit c(2);
        c.generators.push_back(adapt(AddGen{{v(0)}, v(1)}));
        const auto r = generate_partial_witness(inputs_of({{0, 3}, {1, 4}}), c.finish(), true);
        ASSERT_FALSE(r.has_value());
        // The message names the target and puts the value already in the slot (4) before the
        // generated one (3).
        EXPECT_EQ(r.error().message(),
                  "Target VirtualTarget { index: 1 } was set twice with different values: 4 != 3");
    }
    {
        // ... but an agreeing one is fine.
        Circuit c(2);
        c.generators.push_back(adapt(AddGen{{v(0)}, v(1)}));
        EXPECT_TRUE(generate_partial_witness(inputs_of({{0, 3}, {1, 3}}), c.finish(), true).has_value());
    }
}

// A random DAG: inputs 0..k-1, generator g writes target k + g from up to
// three earlier targets; generators are listed in shuffled order and some
// targets are joined by copy constraints to later copies (CopyGenerator).
struct RandomGraph {
    Circuit c;
    std::size_t k;
    // Targets: k inputs, then one AddGen output per generator, then one copy target per generator,
    // of which only every fifth is used.
    RandomGraph(std::size_t inputs, std::size_t gens, std::uint64_t seed) : c(inputs + 2 * gens), k(inputs) {
        std::mt19937_64 rng(seed);
        std::vector<WitnessGeneratorRef> made;
        for (std::size_t g = 0; g < gens; ++g) {
            const std::size_t out = k + g;
            std::vector<Target> ins;
            const std::size_t n_in = 1 + rng() % 3;
            // Inputs are drawn from targets below out, so the graph has no cycle; an input may be
            // drawn twice and is then summed twice.
            for (std::size_t j = 0; j < n_in; ++j) ins.push_back(v(rng() % out));
            made.push_back(adapt(AddGen{ins, v(out)}));
            if (g % 5 == 0) made.push_back(adapt(CopyGenerator{v(out), v(k + gens + g)}));
        }
        // Shuffling separates list order from dependency order, so finishing takes several passes.
        std::shuffle(made.begin(), made.end(), rng);
        c.generators = std::move(made);
        // finish runs after the generators are moved in; the same no-copy rule then applies to the
        // whole RandomGraph.
        c.finish();
    }
    PartialWitness inputs(std::uint64_t seed) const {
        PartialWitness pw;
        // Values depend on the seed (seed·1000 + i) while the set of inputs stays the same.
        for (std::size_t i = 0; i < k; ++i) EXPECT_TRUE(pw.set_target(v(i), GoldilocksField(seed * 1000 + i)).has_value());
        return pw;
    }
};

TEST(ReplayTest, ParallelReplayEqualsWatchListDriver) {
    RandomGraph g(8, 3000, 42);
    auto recorded = generate_partial_witness(g.inputs(1), g.c.data, true);
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message();
    std::size_t total = 0;
    for (const auto& pass : recorded->schedule) total += pass.size();
    // Each generator finishes once, so the pass sizes add up to the generator count.
    EXPECT_EQ(total, g.c.generators.size());

    // Same inputs shape, new values: replay must match a fresh watch-list run.
    for (std::uint64_t seed : {1, 2, 3}) {
        // Replaying with other input values is valid here because these generators become ready
        // when their targets are present, whatever the values.
        auto replay = generate_partial_witness_fast(g.inputs(seed), g.c.data, recorded->schedule);
        ASSERT_TRUE(replay.has_value()) << replay.error().message();
        auto fresh = generate_partial_witness(g.inputs(seed), g.c.data, false);
        ASSERT_TRUE(fresh.has_value());
        // Every slot must match the watch-list run, including the copy targets.
        for (std::size_t s = 0; s < replay->num_slots(); ++s) {
            ASSERT_EQ(replay->slot_value(s), fresh->witness.slot_value(s)) << "slot " << s;
        }
    }
}

TEST(ReplayTest, IncompleteReplayIsAnError) {
    RandomGraph g(4, 50, 7);
    auto recorded = generate_partial_witness(g.inputs(1), g.c.data, true);
    ASSERT_TRUE(recorded.has_value());
    PartialWitness partial = g.inputs(1);
    // Without input v(0), replay runs its dependents in their passes, where they report not
    // finished; how many depends on the graph, so only the message suffix is checked.
    partial.target_values.erase(v(0));  // an input that the recording had
    const auto r = generate_partial_witness_fast(std::move(partial), g.c.data, recorded->schedule);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find(" generators weren't run"), std::string::npos) << r.error().message();

    // A truncated schedule leaves generators unrun as well.
    Schedule truncated = recorded->schedule;
    // Dropping the last pass leaves exactly its generators unrun, so the count equals that pass's
    // size.
    truncated.pop_back();
    const auto t = generate_partial_witness_fast(g.inputs(1), g.c.data, truncated);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().message(), fmt::format("{} generators weren't run", recorded->schedule.back().size()));
}

TEST(ReplayTest, ConflictsAndErrorsSurface) {
    {
        Circuit c(2);
        c.generators.push_back(adapt(AddGen{{v(0)}, v(1)}));
        const auto& data = c.finish();
        const Schedule schedule = {{0}};
        // Replay also finds the clash between input 4 and the generated 3.
        const auto r = generate_partial_witness_fast(inputs_of({{0, 3}, {1, 4}}), data, schedule);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().message().find("was set twice"), std::string::npos);
    }
    {
        Circuit c(2);
        c.generators.push_back(adapt(FailGen{v(0)}));
        const auto& data = c.finish();
        const auto r = generate_partial_witness_fast(inputs_of({{0, 3}}), data, Schedule{{0}});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "Incorrect input value provided");
    }
    {
        // Nine generators of one pass writing one slot with equal values.
        Circuit c(2);
        // Nine generators in one pass span three work items of 4, 4 and 1, and all write 3 to
        // v(1); equal values from different work items are accepted.
        for (int i = 0; i < 9; ++i) c.generators.push_back(adapt(AddGen{{v(0)}, v(1)}));
        const auto& data = c.finish();
        const Schedule schedule = {{0, 1, 2, 3, 4, 5, 6, 7, 8}};
        const auto r = generate_partial_witness_fast(inputs_of({{0, 3}}), data, schedule);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->get_target(v(1)), GoldilocksField(3));
    }
}

}  // namespace
