// Host-side behaviour of the five exports: everything that runs without a
// GPU. On this machine kind there is no device and no driver, so calls that
// reach the CUDA runtime take their failure path; there the runtime's message
// must arrive in the caller's buffer, cut and NUL-terminated, and nothing may
// be written past the given length (or at all, without a usable buffer).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qiv_cuda/qiv_cuda.h"

namespace {

constexpr char kUntouched = '#';
constexpr std::size_t kBufferSize = 512;

// A message buffer prefilled with a marker, so writes beyond the allowed
// length show up.
struct MessageBuffer {
  std::array<char, kBufferSize> bytes;
  MessageBuffer() { bytes.fill(kUntouched); }
  char* data() { return bytes.data(); }
  // The bytes from `from` on are all still the marker.
  bool untouched_from(std::size_t from) const {
    for (std::size_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] != kUntouched) return false;
    }
    return true;
  }
  std::string text() const { return std::string(bytes.data()); }
};

qiv_cuda_context* garbage_context() { return reinterpret_cast<qiv_cuda_context*>(std::uintptr_t{0x1234}); }

TEST(QivCudaAbi, IsVersionOne) { EXPECT_EQ(qiv_cuda_abi(), 1); }

TEST(QivCudaClose, NullIsIgnored) { qiv_cuda_close(nullptr); }

TEST(QivCudaOpen, RejectsKBeforeTouchingTheRuntime) {
  for (int k : {0, 1, 1024, 2047, 2049, 3072, 4095, 8192, -2048}) {
    MessageBuffer err;
    qiv_cuda_context* ctx = garbage_context();
    EXPECT_EQ(qiv_cuda_open(0, k, &ctx, err.data(), static_cast<int>(kBufferSize)), 1) << k;
    EXPECT_EQ(ctx, nullptr) << k;
    EXPECT_EQ(err.text(), "K must be 2048 or 4096") << k;
    EXPECT_TRUE(err.untouched_from(sizeof("K must be 2048 or 4096"))) << k;
  }
}

TEST(QivCudaOpen, NullOutReturnsOneWithoutMessage) {
  MessageBuffer err;
  EXPECT_EQ(qiv_cuda_open(0, 1024, nullptr, err.data(), static_cast<int>(kBufferSize)), 1);
  EXPECT_EQ(qiv_cuda_open(0, 2048, nullptr, err.data(), static_cast<int>(kBufferSize)), 1);
  EXPECT_TRUE(err.untouched_from(0));
}

// The error buffer rule, on the library's own message: cut to len - 1
// characters plus a NUL; nothing for a NULL buffer or a length <= 0.
TEST(QivCudaOpen, MessageIsCutToTheBuffer) {
  const std::string message = "K must be 2048 or 4096";
  struct Case {
    int len;
    std::string want;  // empty with written = false: nothing at all
    bool written;
  };
  const Case cases[] = {
      {10, "K must be", true},
      {1, "", true},
      {2, "K", true},
      {static_cast<int>(message.size()), message.substr(0, message.size() - 1), true},
      {static_cast<int>(message.size()) + 1, message, true},
      {0, "", false},
      {-1, "", false},
      {-100000, "", false},
  };
  for (const Case& c : cases) {
    MessageBuffer err;
    qiv_cuda_context* ctx = nullptr;
    EXPECT_EQ(qiv_cuda_open(0, 1024, &ctx, err.data(), c.len), 1) << c.len;
    if (c.written) {
      EXPECT_EQ(err.text(), c.want) << c.len;
      EXPECT_TRUE(err.untouched_from(static_cast<std::size_t>(c.len))) << c.len;
    } else {
      EXPECT_TRUE(err.untouched_from(0)) << c.len;
    }
  }
  qiv_cuda_context* ctx = nullptr;
  EXPECT_EQ(qiv_cuda_open(0, 1024, &ctx, nullptr, 64), 1);
}

// Any NULL pointer fails before the context is looked at: a context pointer
// that is not a context must not be dereferenced, and no output is written.
TEST(QivCudaCompute, NullPointersAreInvalidArguments) {
  std::vector<std::int8_t> a(2048 * 128), b(2048 * 128);
  std::vector<std::int32_t> c(16384, 0x5A5A5A5A);
  std::vector<std::uint32_t> t(8192, 0xA5A5A5A5u);
  float ms = -1.0f;
  enum Null { Ctx, A, B, COut, TOut, Ms };
  for (Null which : {Ctx, A, B, COut, TOut, Ms}) {
    MessageBuffer err;
    const int rc = qiv_cuda_compute(which == Ctx ? nullptr : garbage_context(), which == A ? nullptr : a.data(),
                                    which == B ? nullptr : b.data(), which == COut ? nullptr : c.data(),
                                    which == TOut ? nullptr : t.data(), which == Ms ? nullptr : &ms, err.data(),
                                    static_cast<int>(kBufferSize));
    EXPECT_EQ(rc, 1) << which;
    EXPECT_EQ(err.text(), "Invalid CUDA argument") << which;
    EXPECT_TRUE(err.untouched_from(sizeof("Invalid CUDA argument"))) << which;
  }
  EXPECT_EQ(c, std::vector<std::int32_t>(16384, 0x5A5A5A5A));
  EXPECT_EQ(t, std::vector<std::uint32_t>(8192, 0xA5A5A5A5u));
  EXPECT_EQ(ms, -1.0f);

  MessageBuffer err;
  EXPECT_EQ(qiv_cuda_compute(nullptr, a.data(), b.data(), c.data(), t.data(), &ms, err.data(), 4), 1);
  EXPECT_EQ(err.text(), "Inv");
  EXPECT_TRUE(err.untouched_from(4));
  EXPECT_EQ(qiv_cuda_compute(nullptr, a.data(), b.data(), c.data(), t.data(), &ms, nullptr, 64), 1);
}

// Without a usable buffer qiv_cuda_device_info returns 1 and writes nothing,
// device or not (its result goes through the same buffer).
TEST(QivCudaDeviceInfo, NoBufferNoWrite) {
  for (int len : {0, -1, -4096}) {
    MessageBuffer buf;
    EXPECT_EQ(qiv_cuda_device_info(0, buf.data(), len), 1) << len;
    EXPECT_TRUE(buf.untouched_from(0)) << len;
  }
  EXPECT_EQ(qiv_cuda_device_info(0, nullptr, 64), 1);
  EXPECT_EQ(qiv_cuda_device_info(0, nullptr, 0), 1);
}

// The runtime's message for device 0 on a machine without GPU or driver.
std::string no_device_message() {
  MessageBuffer buf;
  if (qiv_cuda_device_info(0, buf.data(), static_cast<int>(kBufferSize)) == 0) return {};
  return buf.text();
}

TEST(QivCudaNoDevice, DeviceInfoReportsTheRuntimeError) {
  const std::string message = no_device_message();
  if (message.empty()) GTEST_SKIP() << "a CUDA device is present";
  EXPECT_LT(message.size(), kBufferSize - 1);
  EXPECT_EQ(message.find('{'), std::string::npos) << message;

  for (int len : {1, 2, 9, 10, static_cast<int>(message.size()), static_cast<int>(message.size()) + 1}) {
    MessageBuffer buf;
    EXPECT_EQ(qiv_cuda_device_info(0, buf.data(), len), 1) << len;
    EXPECT_EQ(buf.text(), message.substr(0, static_cast<std::size_t>(len) - 1)) << len;
    EXPECT_TRUE(buf.untouched_from(static_cast<std::size_t>(len))) << len;
  }
}

TEST(QivCudaNoDevice, OpenFailsAndLeavesNoContext) {
  const std::string message = no_device_message();
  if (message.empty()) GTEST_SKIP() << "a CUDA device is present";
  for (int k : {2048, 4096}) {
    MessageBuffer err;
    qiv_cuda_context* ctx = garbage_context();
    EXPECT_EQ(qiv_cuda_open(0, k, &ctx, err.data(), static_cast<int>(kBufferSize)), 1);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(err.text(), message);
    EXPECT_TRUE(err.untouched_from(message.size() + 1));
  }
  MessageBuffer small;
  qiv_cuda_context* ctx = garbage_context();
  EXPECT_EQ(qiv_cuda_open(0, 2048, &ctx, small.data(), 10), 1);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(small.text(), message.substr(0, 9));
  EXPECT_TRUE(small.untouched_from(10));

  MessageBuffer none;
  EXPECT_EQ(qiv_cuda_open(0, 2048, &ctx, none.data(), 0), 1);
  EXPECT_TRUE(none.untouched_from(0));
  EXPECT_EQ(qiv_cuda_open(0, 2048, &ctx, nullptr, 64), 1);
}

// With a device present: the information text has the fixed shape.
TEST(QivCudaDevice, InformationText) {
  MessageBuffer buf;
  if (qiv_cuda_device_info(0, buf.data(), static_cast<int>(kBufferSize)) != 0) GTEST_SKIP() << "no CUDA device";
  const std::string text = buf.text();
  EXPECT_EQ(text.rfind("{\"name\":\"", 0), 0u) << text;
  for (const char* key : {"\",\"computeCapability\":", ",\"memoryBytes\":", ",\"driverVersion\":", ",\"runtimeVersion\":"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(text.back(), '}');
}

}  // namespace
