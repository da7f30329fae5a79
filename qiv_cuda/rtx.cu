// Host side of the GPU back end: the five exported C functions.
//
// Every CUDA runtime failure becomes a failure whose message is the runtime's
// text for the error code; the library's own messages are the three constants
// below. No exception leaves an export: the only host allocation (the context)
// is guarded, everything else works in fixed-size buffers.
#include <cstdio>
#include <new>

#include <cuda_runtime.h>

#include "qiv_cuda/kernels.cuh"
#include "qiv_cuda/qiv_cuda.h"

struct qiv_cuda_context {
  int device;
  int K;
  std::int8_t* A;
  std::int8_t* B;
  std::int32_t* C;
  std::uint32_t* T;
  cudaEvent_t start;
  cudaEvent_t stop;
};

namespace qiv_cuda {
namespace {

constexpr const char* kBadK = "K must be 2048 or 4096";
constexpr const char* kBadArch = "This RTX build targets sm86, sm89 and sm120 only";
constexpr const char* kBadArgument = "Invalid CUDA argument";

constexpr const char* kInfoFormat =
    "{\"name\":\"%s\",\"computeCapability\":%d,\"memoryBytes\":%llu,\"driverVersion\":%d,\"runtimeVersion\":%d}";

constexpr std::size_t operand_bytes_for(int K) { return static_cast<std::size_t>(K) * kBlockRows; }
constexpr std::size_t kCBytes = sizeof(std::int32_t) * kCEntries;
constexpr std::size_t kTBytes = sizeof(std::uint32_t) * kTranscripts * kTranscriptWords;
static_assert(kCBytes == 65536 && kTBytes == 32768);

// Copies `message` into the caller's buffer, cut and NUL-terminated; a NULL
// buffer or a length <= 0 receives nothing. Always returns 1 (failure).
int fail(char* buf, int len, const char* message) {
  if (buf != nullptr && len > 0) std::snprintf(buf, static_cast<std::size_t>(len), "%s", message);
  return 1;
}

int fail(char* buf, int len, cudaError_t error) { return fail(buf, len, cudaGetErrorString(error)); }

bool supported_capability(const cudaDeviceProp& prop) {
  const int cc = prop.major * 10 + prop.minor;
  return cc == 86 || cc == 89 || cc == 120;
}

// The device name for a JSON string: '"' and '\' get a backslash, control
// bytes 0x01..0x1F are dropped, every other byte is copied. `out` holds twice
// the name's capacity plus the NUL, so it cannot overflow.
void escape_name(const char (&name)[256], char (&out)[2 * 256 + 1]) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < sizeof(name) && name[i] != '\0'; ++i) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    if (ch < 0x20) continue;
    if (ch == '"' || ch == '\\') out[n++] = '\\';
    out[n++] = static_cast<char>(ch);
  }
  out[n] = '\0';
}

// Destroys the events, then frees A, B, C, T (those present), then the context.
// Errors are ignored: there is nobody to report them to.
void release(qiv_cuda_context* ctx) {
  cudaSetDevice(ctx->device);
  if (ctx->start != nullptr) cudaEventDestroy(ctx->start);
  if (ctx->stop != nullptr) cudaEventDestroy(ctx->stop);
  if (ctx->A != nullptr) cudaFree(ctx->A);
  if (ctx->B != nullptr) cudaFree(ctx->B);
  if (ctx->C != nullptr) cudaFree(ctx->C);
  if (ctx->T != nullptr) cudaFree(ctx->T);
  delete ctx;
}

cudaError_t allocate(qiv_cuda_context& ctx) {
  cudaError_t e;
  if ((e = cudaMalloc(reinterpret_cast<void**>(&ctx.A), operand_bytes_for(ctx.K))) != cudaSuccess) return e;
  if ((e = cudaMalloc(reinterpret_cast<void**>(&ctx.B), operand_bytes_for(ctx.K))) != cudaSuccess) return e;
  if ((e = cudaMalloc(reinterpret_cast<void**>(&ctx.C), kCBytes)) != cudaSuccess) return e;
  if ((e = cudaMalloc(reinterpret_cast<void**>(&ctx.T), kTBytes)) != cudaSuccess) return e;
  if ((e = cudaEventCreate(&ctx.start)) != cudaSuccess) return e;
  return cudaEventCreate(&ctx.stop);
}

int device_info(int device, char* buf, int buf_len) {
  // The result goes through buf as well, so it gets the same guard as the
  // error path: without a writable buffer there is nothing to do.
  if (buf == nullptr || buf_len <= 0) return 1;
  cudaError_t e = cudaSetDevice(device);
  if (e != cudaSuccess) return fail(buf, buf_len, e);
  cudaDeviceProp prop{};
  if ((e = cudaGetDeviceProperties(&prop, device)) != cudaSuccess) return fail(buf, buf_len, e);
  int driver = 0;
  if ((e = cudaDriverGetVersion(&driver)) != cudaSuccess) return fail(buf, buf_len, e);
  int runtime = 0;
  if ((e = cudaRuntimeGetVersion(&runtime)) != cudaSuccess) return fail(buf, buf_len, e);

  char name[2 * 256 + 1];
  escape_name(prop.name, name);
  std::snprintf(buf, static_cast<std::size_t>(buf_len), kInfoFormat, name, prop.major * 10 + prop.minor,
                static_cast<unsigned long long>(prop.totalGlobalMem), driver, runtime);
  return 0;
}

int open(int device, int K, qiv_cuda_context** out, char* err, int err_len) {
  if (out == nullptr) return 1;
  *out = nullptr;
  if (K != 2048 && K != 4096) return fail(err, err_len, kBadK);

  cudaError_t e = cudaSetDevice(device);
  if (e != cudaSuccess) return fail(err, err_len, e);
  cudaDeviceProp prop{};
  if ((e = cudaGetDeviceProperties(&prop, device)) != cudaSuccess) return fail(err, err_len, e);
  if (!supported_capability(prop)) return fail(err, err_len, kBadArch);

  qiv_cuda_context* ctx = nullptr;
  try {
    ctx = new qiv_cuda_context{device, K, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  } catch (const std::bad_alloc& ex) {
    return fail(err, err_len, ex.what());
  }
  if ((e = allocate(*ctx)) != cudaSuccess) {
    release(ctx);
    return fail(err, err_len, e);
  }
  *out = ctx;
  return 0;
}

int compute(qiv_cuda_context* ctx, const std::int8_t* A, const std::int8_t* B, std::int32_t* C_out,
            std::uint32_t* T_out, float* elapsed_ms, char* err, int err_len) {
  if (ctx == nullptr || A == nullptr || B == nullptr || C_out == nullptr || T_out == nullptr ||
      elapsed_ms == nullptr) {
    return fail(err, err_len, kBadArgument);
  }
  cudaError_t e = cudaSetDevice(ctx->device);
  if (e != cudaSuccess) return fail(err, err_len, e);
  const std::size_t operand_bytes = operand_bytes_for(ctx->K);
  if ((e = cudaMemcpy(ctx->A, A, operand_bytes, cudaMemcpyHostToDevice)) != cudaSuccess) return fail(err, err_len, e);
  if ((e = cudaMemcpy(ctx->B, B, operand_bytes, cudaMemcpyHostToDevice)) != cudaSuccess) return fail(err, err_len, e);
  if ((e = cudaMemset(ctx->C, 0, kCBytes)) != cudaSuccess) return fail(err, err_len, e);
  if ((e = cudaMemset(ctx->T, 0, kTBytes)) != cudaSuccess) return fail(err, err_len, e);

  // The launch checks below read the thread's last-error slot, which also
  // keeps the (non-sticky) failure of any earlier runtime call on this thread,
  // such as a failed allocation in another qiv_cuda_open. Clear it so that
  // only errors of these launches are reported; a sticky error that left the
  // device unusable still fails the calls that follow.
  (void)cudaGetLastError();

  if ((e = cudaEventRecord(ctx->start, 0)) != cudaSuccess) return fail(err, err_len, e);
  for (int k0 = 0; k0 < ctx->K; k0 += kSliceWidth) {
    partial_gemm<<<kGemmBlocks, kGemmThreads>>>(ctx->A, ctx->B, ctx->C, ctx->K, k0);
    if ((e = cudaGetLastError()) != cudaSuccess) return fail(err, err_len, e);
    fold_transcripts<<<kFoldBlocks, kFoldThreads>>>(ctx->C, ctx->T, k0 / kSliceWidth);
    if ((e = cudaGetLastError()) != cudaSuccess) return fail(err, err_len, e);
  }
  if ((e = cudaEventRecord(ctx->stop, 0)) != cudaSuccess) return fail(err, err_len, e);
  if ((e = cudaEventSynchronize(ctx->stop)) != cudaSuccess) return fail(err, err_len, e);
  float ms = 0.0f;
  if ((e = cudaEventElapsedTime(&ms, ctx->start, ctx->stop)) != cudaSuccess) return fail(err, err_len, e);
  *elapsed_ms = ms;

  if ((e = cudaMemcpy(C_out, ctx->C, kCBytes, cudaMemcpyDeviceToHost)) != cudaSuccess) return fail(err, err_len, e);
  if ((e = cudaMemcpy(T_out, ctx->T, kTBytes, cudaMemcpyDeviceToHost)) != cudaSuccess) return fail(err, err_len, e);
  return 0;
}

}  // namespace
}  // namespace qiv_cuda

extern "C" {

QIV_CUDA_API int qiv_cuda_abi(void) { return 1; }

QIV_CUDA_API int qiv_cuda_device_info(int device, char* buf, int buf_len) {
  try {
    return qiv_cuda::device_info(device, buf, buf_len);
  } catch (...) {
    return 1;
  }
}

QIV_CUDA_API int qiv_cuda_open(int device, int K, qiv_cuda_context** out, char* err, int err_len) {
  try {
    return qiv_cuda::open(device, K, out, err, err_len);
  } catch (...) {
    return 1;
  }
}

QIV_CUDA_API void qiv_cuda_close(qiv_cuda_context* ctx) {
  if (ctx == nullptr) return;
  try {
    qiv_cuda::release(ctx);
  } catch (...) {
  }
}

QIV_CUDA_API int qiv_cuda_compute(qiv_cuda_context* ctx, const int8_t* A, const int8_t* B, int32_t* C_out,
                                  uint32_t* T_out, float* elapsed_ms, char* err, int err_len) {
  try {
    return qiv_cuda::compute(ctx, A, B, C_out, T_out, elapsed_ms, err, err_len);
  } catch (...) {
    return 1;
  }
}

}  // extern "C"
