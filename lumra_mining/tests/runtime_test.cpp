// Loads the runtime probe (built like the extension module) and checks that
// panics thrown on worker threads come back to the caller intact.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrivateRuntime, PanicsOnWorkerThreadsReachTheCaller) {
    void* handle = dlopen(LUMRA_RUNTIME_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Its allocator stays inside.
    EXPECT_EQ(dlsym(handle, "je_mallocx"), nullptr);
    using Probe = int (*)(int, char*, std::size_t);
    auto probe = reinterpret_cast<Probe>(dlsym(handle, "lumra_runtime_probe"));
    ASSERT_NE(probe, nullptr);
    char message[512];
    EXPECT_EQ(probe(100, message, sizeof message), 100);
    const std::string text(message);
    EXPECT_EQ(text.rfind("task ", 0), 0u) << text;
    EXPECT_NE(text.find(" failed: " + std::string(200, 'x')), std::string::npos) << text;
}

}  // namespace
