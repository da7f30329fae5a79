#include "lumra_mining/circuit_caches.hpp"

namespace lumra_mining {

CircuitCacheLock& circuit_cache() {
    // Created on first use; never destroyed, so no exit-time destructor can
    // run while a late call still holds the cache.
    static auto* const cache = new CircuitCacheLock();
    return *cache;
}

V1CircuitCacheLock& v1_circuit_cache() {
    static auto* const cache = new V1CircuitCacheLock();
    return *cache;
}

}  // namespace lumra_mining
