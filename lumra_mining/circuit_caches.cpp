#include "lumra_mining/circuit_caches.hpp"

namespace lumra_mining {

CircuitCacheLock& circuit_cache() {
    // Never destroyed: worker threads may still release buffers of the last
    // proof while the interpreter shuts down.
    static auto* const cache = new CircuitCacheLock();
    return *cache;
}

}  // namespace lumra_mining
