/*  Byte serialization of a running CVODE integration.

    Three records turn the state of an integration into bytes and back:
    - the integrator record (CVodeSerialize, CVodeDeserialize, CVodeSerializationSize),
    - the record of the band (direct) linear-solver module (CVDls...),
    - the record of the Krylov linear-solver module (CVSpils...).

    All functions work through a cursor: the caller passes the address of its byte pointer, and
    every item written or read advances that pointer. Successive calls therefore append to, or
    consume from, one stream. Values are stored in native (little-endian) order without padding;
    integer fields of the library's records are stored as 32-bit integers.

    Reading never allocates: it fills the vectors, matrices and arrays the memory already owns, so
    a record is read into a memory created, initialised and given its linear solver the same way as
    the one that wrote it. Everything taken from the bytes (method, iteration and tolerance kind,
    every stored length, the number of root functions, the band dimensions, order data, times and
    step sizes, pivots) is checked against the memory before anything is copied. Configuration fields (method, limits,
    workspace sizes, ...) are compared, not overwritten.

    This header only needs SUNDIALS' public headers, so the solver components can include it.
*/

#ifndef CVStateSerializationH
#define CVStateSerializationH

#include <stdint.h>

#include <sundials/sundials_nvector.h>
#include <sundials/sundials_matrix.h>

#ifdef __cplusplus
extern "C" {
#endif

/*! First four bytes of an integrator record (the bytes 32 49 4D 46). */
#define CV_STATE_MAGIC   0x464D4932u
/*! Version of the byte form of all records. */
#define CV_STATE_VERSION 1u

/*! Results of the readers (and of writers/sizers given an unusable memory). */
#define CV_STATE_WRONG_MAGIC   (-1)  /*!< Integrator record: magic number differs; cursor moved by 8. */
#define CV_STATE_WRONG_VERSION (-2)  /*!< Integrator record: version differs; cursor moved by 8. */
#define CV_STATE_MISMATCH      (-3)  /*!< Record does not fit the memory (kind, sizes, corrupt or
                                          truncated data) or the memory is not usable; the cursor
                                          and the memory are left unchanged. */

/*! Modes of cvSerializeMem. */
#define CV_STATE_MODE_WRITE 0
#define CV_STATE_MODE_READ  1
#define CV_STATE_MODE_SIZE  2

/* ---- Integrator record ---- */

/*! Writes the integrator record at *dataPtr; returns the number of bytes written. */
int64_t CVodeSerialize(void *cvode_mem, void **dataPtr);

/*! Reads the integrator record from *dataPtr; returns the number of bytes read, or
    CV_STATE_WRONG_MAGIC, CV_STATE_WRONG_VERSION, CV_STATE_MISMATCH. In these cases nothing of
    the memory has changed. When the memory never stepped and the record has, the first-call
    set-up that CVode would then skip (error-weight data, linear solver and nonlinear solver
    initialisation) is run here, before the linear-solver record is read; should that set-up
    itself fail, the result is CV_STATE_MISMATCH with the record not copied. */
int64_t CVodeDeserialize(void *cvode_mem, void **dataPtr);

/*! As CVodeDeserialize, but reads at most 'available' bytes: a shorter buffer is refused with
    CV_STATE_MISMATCH (fewer than 8 bytes included). */
int64_t CVodeDeserializeLimited(void *cvode_mem, void **dataPtr, int64_t available);

/*! As CVodeDeserializeLimited, and also refuses with CV_STATE_MISMATCH (nothing changed) a record
    whose CVODE time tn is not finite, lies before tStart, or differs from tIntegrator, the time
    the record's owner stored with it, by more than CVODE's round-off. */
int64_t CVodeDeserializeAtTime(void *cvode_mem, void **dataPtr, int64_t available, double tIntegrator,
                               double tStart);

/*! As CVodeDeserializeAtTime, and also refuses with CV_STATE_MISMATCH (nothing changed) a solution
    vector y of length n, the one the record's owner stored with it, that is not CVODE's current
    solution at tIntegrator: the first Nordsieck vector zn[0], interpolated to tIntegrator as
    CVodeGetDky does it, up to round-off. y may be NULL (no solution check). When 'field' is not
    NULL it receives, for a refused record, the name of the first item that did not fit (a static
    text such as "q", "qwait", "reltol", "zn[0]" or "record length"), else NULL. */
int64_t CVodeDeserializeChecked(void *cvode_mem, void **dataPtr, int64_t available, double tIntegrator,
                                double tStart, const double *y, int64_t n, const char **field);

/*! Sets to zero the history and work vectors of a new integrator memory that CVodeInit cloned
    without writing them (history vectors 1 to qmax, error weights, correction and work vectors),
    so that a record depends only on the integration and not on what the heap held before. Call
    right after CVodeInit. Returns 0, or CV_STATE_MISMATCH for an unusable memory. */
int CVodeClearUnwrittenVectors(void *cvode_mem);

/*! Size of the integrator record in bytes; no buffer is touched. */
int64_t CVodeSerializationSize(void *cvode_mem);

/*! The single routine behind the three functions above: mode CV_STATE_MODE_WRITE, _READ or _SIZE
    (dataPtr may be NULL in size mode). */
int64_t cvSerializeMem(int mode, void *cvode_mem, void **dataPtr);

/* ---- Element forms ---- */

/*! Writes a serial vector: its length as a 64-bit integer, then its data. */
void N_VSerialize(void **dataPtr, N_Vector v);
/*! Reads a serial vector written by N_VSerialize. Returns 0, or CV_STATE_MISMATCH (nothing read,
    cursor unchanged) when the stored length differs from the vector's length. */
int N_VDeserialize(void **dataPtr, N_Vector v);

/*! Writes the data block of a dense or band matrix: ldata as a 64-bit integer, then the data. */
void DlsMatSerialize(void **dataPtr, SUNMatrix A);
/*! Reads a data block written by DlsMatSerialize. Returns 0, or CV_STATE_MISMATCH (nothing read,
    cursor unchanged) when the stored ldata differs from the matrix's. */
int DlsMatDeserialize(void **dataPtr, SUNMatrix A);
/*! 8 + 8*ldata of a dense or band matrix. */
int64_t DlsMatSerializationSize(SUNMatrix A);

/* ---- Band linear-solver record ---- */

/*! Writes the band module's record; returns the bytes written, or CV_STATE_MISMATCH when the
    memory has no band linear solver attached (nothing written). */
int64_t CVDlsSerialize(void *cvode_mem, void **dataPtr);
/*! Reads the band module's record; returns the bytes read or CV_STATE_MISMATCH. */
int64_t CVDlsDeserialize(void *cvode_mem, void **dataPtr);
/*! As CVDlsDeserialize, reading at most 'available' bytes. */
int64_t CVDlsDeserializeLimited(void *cvode_mem, void **dataPtr, int64_t available);
/*! Size of the band module's record, or CV_STATE_MISMATCH without a band linear solver. */
int64_t CVDlsSerializationSize(void *cvode_mem);

/* ---- Krylov linear-solver record (always 64 bytes) ---- */

/*! Writes the Krylov module's record; returns 64, or CV_STATE_MISMATCH when the memory has no
    iterative linear solver attached (nothing written). */
int64_t CVSpilsSerialize(void *cvode_mem, void **dataPtr);
/*! Reads the Krylov module's record; returns 64 or CV_STATE_MISMATCH. */
int64_t CVSpilsDeserialize(void *cvode_mem, void **dataPtr);
/*! As CVSpilsDeserialize, reading at most 'available' bytes. */
int64_t CVSpilsDeserializeLimited(void *cvode_mem, void **dataPtr, int64_t available);
/*! 64; the memory is not looked at. */
int64_t CVSpilsSerializationSize(void *cvode_mem);

#ifdef __cplusplus
}
#endif

#endif // CVStateSerializationH
