/* C interface of the GPU back end: the int8 product of one 128-row block of A
 * with one 128-row block of B^T and the transcript fold after every
 * 128-column step, run on an NVIDIA GPU (compute capability 8.6, 8.9 or 12.0).
 *
 * Conventions. Functions returning int give 0 on success and 1 on failure
 * (qiv_cuda_abi aside). On failure the message is copied into the caller's
 * buffer (err/err_len, or buf/buf_len for qiv_cuda_device_info), cut to
 * len - 1 characters and NUL-terminated; a NULL buffer or a length <= 0
 * receives nothing. The caller owns every buffer. Callable from any thread;
 * one context must be used by one call at a time.
 *
 * Outputs of qiv_cuda_compute (K = 2048 or 4096):
 *   C_out  16384 int32, row-major: C_out[128 * i + j] = sum over t < K of A[i][t] * B[j][t].
 *   T_out  512 transcripts of 16 uint32 words, transcript after transcript.
 *          Transcript t is the fold of the hash tile with rows
 *          4 * (t / 16) .. +3 and columns 8 * (t % 16) .. +7 of C: after every
 *          128-column step s, word s % 16 becomes rotl32(word, 13) XOR (the XOR
 *          of the tile's 32 entries). Tiles are numbered in row-major tile
 *          order (ascending base row, then base column).
 */
#ifndef QIV_CUDA_H
#define QIV_CUDA_H

#include <stdint.h>

#if defined(QIV_CUDA_BUILDING)
#define QIV_CUDA_API __attribute__((visibility("default")))
#else
#define QIV_CUDA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque device context: created by qiv_cuda_open, released by qiv_cuda_close. */
typedef struct qiv_cuda_context qiv_cuda_context;

/* Version of this interface: 1. */
QIV_CUDA_API int qiv_cuda_abi(void);

/* Writes {"name":...,"computeCapability":...,"memoryBytes":...,"driverVersion":...,
 * "runtimeVersion":...} for `device` into buf (snprintf semantics, buf_len bytes). */
QIV_CUDA_API int qiv_cuda_device_info(int device, char* buf, int buf_len);

/* Allocates the device buffers for common dimension K (2048 or 4096) on
 * `device`; *out is set to NULL first and to the context on success. */
QIV_CUDA_API int qiv_cuda_open(int device, int K, qiv_cuda_context** out, char* err, int err_len);

/* Releases a context; NULL is ignored. */
QIV_CUDA_API void qiv_cuda_close(qiv_cuda_context* ctx);

/* Runs the K / 128 steps on A and B (128 rows of K int8 each) and copies the
 * sums and transcripts out; elapsed_ms receives the GPU time of the kernels. */
QIV_CUDA_API int qiv_cuda_compute(qiv_cuda_context* ctx, const int8_t* A, const int8_t* B, int32_t* C_out,
                                  uint32_t* T_out, float* elapsed_ms, char* err, int err_len);

#ifdef __cplusplus
}
#endif

#endif /* QIV_CUDA_H */
