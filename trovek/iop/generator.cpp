/*
 * Fills a partial witness by running generators until none can make progress. The recording path
 * starts with every generator and buffers each pass's outputs. It then writes them in run order
 * and wakes only generators that watch newly filled slots, optionally noting which generators
 * finished in each pass. The fast path replays that schedule pass by pass in parallel chunks,
 * storing outputs straight into the shared witness. Both paths fail with the count of generators
 * that never finished.
 */
#include "trovek/iop/generator.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace trovek::iop::generator {

namespace {

// Inputs into a fresh witness. Two inputs of one copy class must agree.
platform::Result<PartitionWitness> initial_fill(PartialWitness inputs, const GenerationData& data) {
    PartitionWitness w(data.representative_map, data.num_wires, data.degree);
    // An input whose copy class already holds a different value makes the fill fail.
    for (const auto& [t, v] : inputs.target_values) TRY(w.store_checked(w.slot(t), t, v));
    return w;
}

platform::Error not_run_error(std::size_t remaining) {
    return platform::Error(fmt::format("{} generators weren't run", remaining));
}

}  // namespace

WatchIndex build_watch_index(std::span<const WitnessGeneratorRef> generators,
                             std::span<const std::size_t> representative_map, std::size_t num_wires,
                             std::size_t degree) {
    // This witness is built only to map targets to copy-class slots, and nothing is stored in it.
    const PartitionWitness probe(representative_map, num_wires, degree);  // for slot lookups only
    WatchIndex index;
    for (std::size_t g = 0; g < generators.size(); ++g) {
        for (const Target& t : generators[g]->watch_list()) {
            auto& list = index[probe.slot(t)];
            // Generators are visited in increasing order, so checking the back drops a generator
            // listed twice for one slot, as when two of its watched targets share a copy class.
            if (list.empty() || list.back() != g) list.push_back(g);
        }
    }
    return index;
}

platform::Result<GenerationResult> generate_partial_witness(PartialWitness inputs, const GenerationData& data,
                                                            bool record) {
    LUMRA_ASSERT(data.watch_index != nullptr);
    PartitionWitness witness = TRY(initial_fill(std::move(inputs), data));
    const std::size_t n = data.generators.size();

    std::vector<std::size_t> pending(n);
    for (std::size_t g = 0; g < n; ++g) pending[g] = g;
    std::vector<bool> expired(n, false);
    std::size_t remaining = n;
    GeneratedValues buffer;
    Schedule schedule;

    while (!pending.empty()) {
        std::vector<std::size_t> next;
        std::vector<std::uint32_t> this_pass;
        for (std::size_t g : pending) {
            // A generator woken by several slots appears several times in the list; once it
            // finishes, its later copies are skipped.
            if (expired[g]) continue;
            const bool finished = TRY(data.generators[g]->run(witness, buffer));
            if (finished) {
                expired[g] = true;
                --remaining;
                // The schedule keeps each generator in the pass where it finished.
                if (record) this_pass.push_back(static_cast<std::uint32_t>(g));
            }
        }
        // Outputs reach the witness only now, in run order.
        for (const auto& [t, v] : buffer.target_values) {
            const std::size_t s = witness.slot(t);
            // A false result means the slot already had a value. A conflicting value fails the
            // run, and an equal one wakes nobody.
            if (!witness.fill_if_absent(s, v)) {
                TRY(witness.store_checked(s, t, v));  // occupied: equal values only
                continue;
            }
            const auto it = data.watch_index->find(s);
            if (it == data.watch_index->end()) continue;
            for (std::size_t w : it->second) {
                // Only unfinished generators are woken; an unfinished generator that nothing wakes
                // is never run again.
                if (!expired[w]) next.push_back(w);
            }
        }
        buffer.clear();
        if (record && !this_pass.empty()) schedule.push_back(std::move(this_pass));
        // The loop ends once a pass fills no watched slot.
        pending = std::move(next);
    }

    // Generators that never reported finished turn into the error count.
    if (remaining != 0) return std::unexpected(not_run_error(remaining));
    return GenerationResult{std::move(witness), std::move(schedule)};
}

platform::Result<PartitionWitness> generate_partial_witness_fast(PartialWitness inputs, const GenerationData& data,
                                                                 const Schedule& schedule) {
    PartitionWitness witness = TRY(initial_fill(std::move(inputs), data));

    std::size_t scheduled = 0;
    for (const auto& pass : schedule) scheduled += pass.size();
    // A schedule that covers fewer runs than there are generators fails before anything runs.
    if (scheduled < data.generators.size()) {
        return std::unexpected(not_run_error(data.generators.size() - scheduled));
    }

    // Each pool task runs up to four generators of one pass.
    constexpr std::size_t kChunk = 4;
    std::atomic<std::size_t> not_finished{0};
    std::mutex error_mutex;
    std::optional<platform::Error> first_error;
    auto record_error = [&](platform::Error e) {
        const std::lock_guard lock(error_mutex);
        if (!first_error) first_error = std::move(e);
    };

    for (const auto& pass : schedule) {
        platform::pool::for_each_chunk(pass.size(), kChunk, [&](std::size_t begin, std::size_t end) {
            // One buffer per worker thread, reused across chunks and passes.
            static thread_local GeneratedValues buffer;
            std::size_t local_not_finished = 0;
            for (std::size_t k = begin; k < end; ++k) {
                buffer.clear();
                const std::size_t g = pass[k];
                LUMRA_ASSERT(g < data.generators.size());
                // Generators of one pass run concurrently against the same witness. Unlike the
                // recording path, their outputs are stored at once rather than buffered.
                auto finished = data.generators[g]->run(witness, buffer);
                if (!finished) {
                    record_error(std::move(finished).error());
                    continue;
                }
                // A scheduled generator that now reports unfinished is counted toward the final
                // error.
                if (!*finished) ++local_not_finished;
                for (const auto& [t, v] : buffer.target_values) {
                    auto stored = witness.store_checked(witness.slot(t), t, v);
                    if (!stored) record_error(std::move(stored).error());
                }
            }
            buffer.clear();
            if (local_not_finished != 0) not_finished.fetch_add(local_not_finished, std::memory_order_relaxed);
        });
        // Errors are checked after each pass, so a failing pass stops later ones, and only the
        // first recorded error is returned.
        if (first_error) return std::unexpected(std::move(*first_error));
    }

    const std::size_t missing = not_finished.load();
    if (missing != 0) return std::unexpected(not_run_error(missing));
    return witness;
}

}  // namespace trovek::iop::generator
