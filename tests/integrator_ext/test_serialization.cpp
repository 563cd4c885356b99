// Integrator state serialization: byte form, round trips, continued integrations and refusal of
// records that do not fit the memory.
//
// The test problem is the semi-discrete heat equation y' = k (y[i-1] - 2 y[i] + y[i+1]) with zero
// boundary values. Its matrix is tridiagonal Toeplitz, so the exact solution is a sum of sine
// modes decaying with exp(k (2 cos(j pi/(n+1)) - 2) t); it serves as independent reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunnonlinsol/sunnonlinsol_newton.h>

#include <cvode_impl.h>
#include <cvode_ls_impl.h>

#include "CVStateSerialization.h"

namespace {

// Multiplied by 1 / (n + 1) this gives the angle step of the sine modes, and every expected
// solution value is built on it.
const double PI = 3.14159265358979323846;
const double K_DIFF = 50.0;   // diffusion coefficient of the test problem
// Both tolerances go into the weight function as well as into the scalar and vector tolerance
// set-ups, so the three variants ask for the same accuracy and differ only in how CVODE is told
// about it.
const double RELTOL = 1e-6;
const double ABSTOL = 1e-10;

// Decides which linear-solver record accompanies the integrator record: the fixed 64-byte Krylov
// one, or the band one whose size grows with the matrix.
enum class Solver { Krylov, Band };
// WF uses the weight function below, SS a scalar absolute tolerance and SV a vector of them. The
// choice changes the record: it stores kind 3, 1 or 2 respectively, and only SS and SV put an
// absolute tolerance between the header and the vectors.
enum class Tol { WF, SS, SV };

// A neighbour outside the index range counts as 0, which is the zero boundary value. With n = 1
// both neighbours are 0 and the equation becomes y' = -100 y. Each unknown couples only to its
// direct neighbours, which is why the band matrix gets by with one sub-diagonal and one
// super-diagonal.
int heatRhs(realtype /*t*/, N_Vector y, N_Vector ydot, void * /*user_data*/) {
    const sunindextype n = NV_LENGTH_S(y);
    const double *u = NV_DATA_S(y);
    double *du = NV_DATA_S(ydot);
    for (sunindextype i = 0; i < n; ++i) {
        const double left = (i > 0) ? u[i - 1] : 0.0;
        const double right = (i + 1 < n) ? u[i + 1] : 0.0;
        du[i] = K_DIFF * (left - 2.0 * u[i] + right);
    }
    return 0;
}

/*! Error handler for integrations that are meant to fail. */
void silentErrors(int, const char *, const char *, char *, void *) {}

/*! Error weights of the problem; the integration's own data must arrive as user data. */
int errorWeights(N_Vector y, N_Vector ewt, void *user_data) {
    // CVODE normally passes the user data on to this function during the set-up of the first step.
    // A restored memory with a step count above zero skips that set-up, so a null pointer here
    // would mean the restore left the link unset. The negative return turns that into a failing
    // step instead of letting it pass unnoticed.
    if (user_data == nullptr)
        return -1;
    // The weight is the reciprocal of the permitted error: a component of 1 gets about 1e6, a
    // component of 0 gets 1e10. The absolute part keeps the denominator positive when a component
    // decays to 0.
    const sunindextype n = NV_LENGTH_S(y);
    for (sunindextype i = 0; i < n; ++i)
        NV_Ith_S(ewt, i) = 1.0 / (RELTOL * std::fabs(NV_Ith_S(y, i)) + ABSTOL);
    return 0;
}

/*! Exact solution: mode 1 plus half of mode 3. */
double exactSolution(sunindextype n, sunindextype i, double t) {
    // For n = 8 the angle step is pi/9. Mode 3 then has lambda = 50 * (2 * 0.5 - 2) = -50, while
    // mode 1 has about -6, so the two parts decay at clearly different speeds and the step size
    // has something to adapt to.
    const double h = PI / static_cast<double>(n + 1);
    auto mode = [&](int j) {
        const double lambda = K_DIFF * (2.0 * std::cos(j * h) - 2.0);
        return std::exp(lambda * t) * std::sin(static_cast<double>((i + 1) * j) * h);
    };
    // At t = 0 the exponentials are 1, so the constructor uses this same function for the initial
    // values. Start and reference therefore belong to the same solution.
    return mode(1) + 0.5 * mode(3);
}

/*! One CVODE integration of the test problem, set up the way the integrator component does it
    (BDF, Newton, one-step mode). Owns every SUNDIALS object it creates. */
struct Integration {
    Integration(Solver solver, int lmm = CV_BDF, Tol tol = Tol::WF, sunindextype n = 8,
                int maxOrder = 0, bool cloneSavedJ = false, CVRhsFn rhs = heatRhs) :
        m_n(n), m_solver(solver)
    {
        // A constructor cannot use the ASSERT macros, which return from the function, so failures
        // here are recorded with EXPECT and construction goes on.
        EXPECT_EQ(SUNContext_Create(nullptr, &m_ctx), 0);
        m_y = N_VNew_Serial(n, m_ctx);
        for (sunindextype i = 0; i < n; ++i)
            NV_Ith_S(m_y, i) = exactSolution(n, i, 0.0);
        // The set-up order matters: creation, then the order limit, then initialisation from m_y,
        // and only after that the tolerances and the linear solver, which need an initialised
        // memory or its vectors.
        m_mem = CVodeCreate(lmm, m_ctx);
        if (maxOrder > 0)
            CVodeSetMaxOrd(m_mem, maxOrder);   // before init: fewer history vectors are allocated
        EXPECT_EQ(CVodeInit(m_mem, rhs, 0.0, m_y), CV_SUCCESS);
        // The object itself is the user data. Its address is fixed for its lifetime because
        // copying is disabled, and it gives errorWeights a non-null pointer to check.
        CVodeSetUserData(m_mem, this);
        switch (tol) {
            case Tol::WF: CVodeWFtolerances(m_mem, errorWeights); break;
            case Tol::SS: CVodeSStolerances(m_mem, RELTOL, ABSTOL); break;
            case Tol::SV:
                // Allocated only for the vector tolerance. In the other cases the pointer stays
                // null, and the destructor tests for that.
                m_absTol = N_VNew_Serial(n, m_ctx);
                N_VConst(ABSTOL, m_absTol);
                CVodeSVtolerances(m_mem, RELTOL, m_absTol);
                break;
        }
        // Step limits and the convergence coefficient are set to values other than CVODE's
        // defaults. Source and destination memories get the same ones because both come from this
        // constructor.
        CVodeSetMaxStep(m_mem, 0.25);
        CVodeSetMinStep(m_mem, 1e-12);
        CVodeSetNonlinConvCoef(m_mem, 0.01);
        if (solver == Solver::Krylov) {
            // No preconditioner is used, and a Krylov dimension of 0 selects the library's
            // default. No matrix is passed when attaching, so the module's A stays null;
            // memoryImage relies on that to tell the two modules apart.
            m_ls = SUNLinSol_SPGMR(m_y, SUN_PREC_NONE, 0, m_ctx);
            EXPECT_EQ(CVodeSetLinearSolver(m_mem, m_ls, nullptr), CVLS_SUCCESS);
        }
        else {
            // One diagonal on each side. The factorisation needs room for fill-in, so the storage
            // bandwidth becomes 2 and the data holds n * (2 + 1 + 1) values, 32 for n = 8. No
            // Jacobian function is supplied, so CVODE forms it by difference quotients.
            m_A = SUNBandMatrix(n, 1, 1, m_ctx);
            m_ls = SUNLinSol_Band(m_y, m_A, m_ctx);
            EXPECT_EQ(CVodeSetLinearSolver(m_mem, m_ls, m_A), CVLS_SUCCESS);
            // A band solver may allocate the saved Jacobian at attach time (CVODE would do it
            // at the first step), so that every size is fixed from the start.
            if (cloneSavedJ)
                ls()->savedJ = SUNMatClone(m_A);
        }
    }
    ~Integration() {
        // The integrator goes first because it refers to the linear solver, the matrix and the
        // context, and it also frees the saved Jacobian, including one cloned in the constructor.
        // The context goes last because the vectors, matrix and solvers were created in it.
        CVodeFree(&m_mem);
        SUNLinSolFree(m_ls);
        if (m_A != nullptr) SUNMatDestroy(m_A);
        if (m_absTol != nullptr) N_VDestroy(m_absTol);
        N_VDestroy(m_y);
        SUNContext_Free(&m_ctx);
    }
    Integration(const Integration &) = delete;
    Integration &operator=(const Integration &) = delete;

    // Casts to CVODE's internal structures. Tests use them to compare record bytes with fields
    // that have no public getter.
    CVodeMem cv() const { return static_cast<CVodeMem>(m_mem); }
    CVLsMem ls() const { return static_cast<CVLsMem>(cv()->cv_lmem); }

    void step() {
        // The target time 10 mainly gives the direction, since one-step mode returns after a
        // single internal step. Only CV_SUCCESS counts, so a root return would be reported as a
        // failure too. ASSERT leaves just this function; a loop such as the one in steps() carries
        // on after it.
        ASSERT_EQ(CVode(m_mem, 10.0, m_y, &m_t, CV_ONE_STEP), CV_SUCCESS);
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }

    int64_t lsSize() const {
        return m_solver == Solver::Krylov ? CVSpilsSerializationSize(m_mem) : CVDlsSerializationSize(m_mem);
    }

    /*! Integrator record followed by the linear-solver record. */
    std::vector<unsigned char> save() const {
        // With n = 8, the weight function and the Krylov solver this is 1392 + 64 = 1456 bytes;
        // with the band solver it is 1392 + 628 = 2020.
        const int64_t size = CVodeSerializationSize(m_mem) + lsSize();
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        // Both writers move this cursor forward, so the second record starts right behind the
        // first without padding. The last check proves that the sizes announced beforehand match
        // what was written.
        void *p = bytes.data();
        EXPECT_EQ(CVodeSerialize(m_mem, &p), CVodeSerializationSize(m_mem));
        if (m_solver == Solver::Krylov) EXPECT_EQ(CVSpilsSerialize(m_mem, &p), 64);
        else                            EXPECT_EQ(CVDlsSerialize(m_mem, &p), CVDlsSerializationSize(m_mem));
        EXPECT_EQ(static_cast<unsigned char *>(p), bytes.data() + size);
        return bytes;
    }

    /*! Reads both records; expects success. */
    void restore(std::vector<unsigned char> bytes) {
        // The vector is taken by value because the readers want a cursor to non-const bytes. The
        // order must be that of save(): integrator first, then linear solver, with the cursor
        // carried from one reader to the next.
        void *p = bytes.data();
        const int64_t cvBytes = CVodeDeserialize(m_mem, &p);
        ASSERT_GT(cvBytes, 0);
        const int64_t lsBytes = (m_solver == Solver::Krylov) ? CVSpilsDeserialize(m_mem, &p)
                                                             : CVDlsDeserialize(m_mem, &p);
        ASSERT_GT(lsBytes, 0);
        // Only the CVODE memory is handed to the readers, so m_y and m_t keep their old values
        // after a restore until the next step writes them. A comparison made right after a restore
        // should use the records and not m_y.
        ASSERT_EQ(static_cast<size_t>(cvBytes + lsBytes), bytes.size());
        ASSERT_EQ(static_cast<unsigned char *>(p), bytes.data() + bytes.size());
    }

    sunindextype    m_n;
    Solver          m_solver;
    SUNContext      m_ctx = nullptr;
    N_Vector        m_y = nullptr;
    N_Vector        m_absTol = nullptr;
    SUNMatrix       m_A = nullptr;
    SUNLinearSolver m_ls = nullptr;
    void           *m_mem = nullptr;
    double          m_t = 0.0;
};

/*! The band solver's pivot array, through its public content record. */
sunindextype *bandPivots(SUNLinearSolver S) {
    return static_cast<SUNLinearSolverContent_Band>(S->content)->pivots;
}

/*! A byte image of everything a reader could change: the integrator and linear-solver records,
    the Newton solver's content, all vectors, matrices and pivots. */
std::vector<unsigned char> memoryImage(const Integration &in) {
    // The structures are copied raw, with their pointers and counters. Two images are thus
    // comparable only when both were taken from the same object; two equal integrations in
    // different memories give different images. For comparing across memories the tests use save()
    // or trajectory().
    std::vector<unsigned char> img;
    auto add = [&img](const void *p, size_t n) {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        img.insert(img.end(), b, b + n);
    };
    CVodeMem cv = in.cv();
    add(cv, sizeof(*cv));
    add(cv->NLS->content, sizeof(struct _SUNNonlinearSolverContent_Newton));
    // History vectors beyond the allocated order are null and are left out. L_MAX covers the
    // longest history CVODE supports, so the loop serves Adams and BDF alike.
    for (int j = 0; j < L_MAX; ++j)
        if (cv->cv_zn[j] != nullptr) add(NV_DATA_S(cv->cv_zn[j]), sizeof(double) * in.m_n);
    for (N_Vector v : { cv->cv_ewt, cv->cv_acor, cv->cv_tempv, cv->cv_ftemp, cv->cv_Vabstol })
        if (v != nullptr) add(NV_DATA_S(v), sizeof(double) * in.m_n);
    CVLsMem ls = in.ls();
    add(ls, sizeof(*ls));
    // A is null for the Krylov module, which has neither matrices nor pivots. The saved Jacobian
    // may still be null before the first step of a band module.
    if (ls->A != nullptr) {
        add(SM_DATA_B(ls->A), sizeof(double) * SM_LDATA_B(ls->A));
        if (ls->savedJ != nullptr) add(SM_DATA_B(ls->savedJ), sizeof(double) * SM_LDATA_B(ls->savedJ));
        add(bandPivots(ls->LS), sizeof(sunindextype) * in.m_n);
    }
    return img;
}


/*! Kind of record: the integrator record or the module's linear-solver record. */
enum class Record { Integrator, LinearSolver };

/*! Reads 'len' bytes as record 'r' into 'dst' through a heap block of exactly that length (a read
    beyond it shows under the address sanitizer); returns the reader's result. A refusal is checked
    here: cursor and memory unchanged (the integrator record's -1 and -2 move the cursor past magic
    and version); an acceptance must have consumed all bytes. */
int64_t readRecord(Integration &dst, Record r, const unsigned char *bytes, size_t len) {
    // A length of 0 is permitted: the array form of new then returns a valid pointer to no
    // elements, so the empty record can be tested like the others.
    std::unique_ptr<unsigned char[]> block(new unsigned char[len]);
    std::memcpy(block.get(), bytes, len);
    const std::vector<unsigned char> before = memoryImage(dst);
    void *p = block.get();
    const int64_t avail = static_cast<int64_t>(len);
    int64_t res;
    if (r == Record::Integrator)
        res = CVodeDeserializeLimited(dst.m_mem, &p, avail);
    else if (dst.m_solver == Solver::Krylov)
        res = CVSpilsDeserializeLimited(dst.m_mem, &p, avail);
    else
        res = CVDlsDeserializeLimited(dst.m_mem, &p, avail);
    if (res < 0) {
        const ptrdiff_t moved = static_cast<unsigned char *>(p) - block.get();
        // The 8 bytes are the magic (4) and the version (4). A mismatch must leave the cursor at
        // the start, so the caller could still offer the same bytes to another reader.
        EXPECT_EQ(moved, res == CV_STATE_MISMATCH ? 0 : 8);
        EXPECT_TRUE(memoryImage(dst) == before);
    }
    else {
        EXPECT_EQ(res, avail);
        EXPECT_EQ(static_cast<unsigned char *>(p), block.get() + len);
    }
    return res;
}


template <typename T>
T readAt(const std::vector<unsigned char> &b, size_t off) {
    // Copying is necessary because the records are packed: the relative tolerance sits at offset
    // 28 and the first vector length at 36, neither a multiple of 8. Dereferencing a cast pointer
    // there would be a misaligned access. The caller keeps the offset plus the size of T inside
    // the buffer.
    T v;
    std::memcpy(&v, b.data() + off, sizeof(T));
    return v;
}
template <typename T>
void writeAt(std::vector<unsigned char> &b, size_t off, T v) {
    std::memcpy(b.data() + off, &v, sizeof(T));
}

/*! Offsets of the integrator record's items, derived from the byte form: magic, version,
    uround, lmm/iter/itol, reltol, [abstol], K + 4 vector items, then the fixed part. */
struct RecordLayout {
    // K is the number of history vectors, 6 for BDF and 13 for Adams. For K = 6, n = 8 and the
    // weight function: vec = 36, p = 36 + 10 * 72 = 756, tau = 852, tq = 908, l = 956, item16 =
    // 1004, item17 = 1060, item19 = 1112, item22 = 1180, item26 = 1224, nrtfn = 1280 and end =
    // 1392. Each offset builds on the one before, so changing one block moves everything behind
    // it.
    RecordLayout(int K_, sunindextype n, Tol tol) : K(K_) {
        vec = 36;
        if (tol == Tol::SS) vec += 8;
        if (tol == Tol::SV) vec += 8 + 8 * n;
        p = vec + static_cast<size_t>(K + 4) * (8 + 8 * n);
        tau = p + 96;
        tq = tau + 8 * (K + 1);
        l = tq + 48;
        item16 = l + 8 * K;
        item17 = item16 + 56;
        item19 = item17 + 28 + 24;
        item21 = item19 + 28 + 24;
        item22 = item21 + 16;
        jcur = item22 + 8 + 24;
        item26 = jcur + 4 + 8;
        nrtfn = item26 + 16 + 32 + 8;
        // Describes a record without root functions: the count, two copies of 52 bytes and a
        // closing integer. With root functions only the offsets up to nrtfn still hold.
        end = nrtfn + 4 + 52 + 52 + 4;
    }
    // Returns the start of the item, which is its 8-byte length; the data begin 8 bytes later. For
    // n = 8 item 2 starts at 36 + 2 * 72 = 180 and its first value is at 188.
    size_t vector(int j, sunindextype n) const { return vec + static_cast<size_t>(j) * (8 + 8 * n); }
    size_t q() const { return p + 12; }
    size_t qprime() const { return p + 16; }
    size_t L() const { return p + 28; }
    size_t h() const { return p + 40; }
    size_t hprime() const { return p + 48; }
    size_t hscale() const { return p + 72; }
    size_t tn() const { return p + 80; }
    size_t qmax() const { return item17 + 4; }
    size_t nst() const { return item19; }
    size_t qu() const { return item22; }
    size_t qmaxAlloc() const { return item26; }
    size_t indxAcor() const { return item26 + 4; }

    int K;
    size_t vec, p, tau, tq, l, item16, item17, item19, item21, item22, jcur, item26, nrtfn, end;
};

// ---------------------------------------------------------------------------------------------

struct SizeCase {
    // Becomes the last part of the test name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char *name;
    int lmm;
    Tol tol;
    sunindextype n;
};

class CVodeRecordLayout : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CVodeRecordLayout, SizeAndItemPositionsFollowTheByteForm) {
    const SizeCase &c = GetParam();
    Integration in(Solver::Krylov, c.lmm, c.tol, c.n);
    // The number of history vectors is the method's highest order plus one: 12 + 1 for Adams, 5 +
    // 1 for BDF.
    const int K = (c.lmm == CV_ADAMS) ? 13 : 6;
    // The 16 * K comes from two arrays of doubles that grow with K, and each of the K + 4 vectors
    // takes 8 bytes of length plus its data. For Adams with n = 4 the sum is 576 + 208 + 17 * 40 =
    // 1464; for BDF with n = 5 and a vector tolerance it is 576 + 96 + 480 + 48 = 1200.
    int64_t expected = 576 + 16 * K + (K + 4) * (8 + 8 * c.n);
    if (c.tol == Tol::SS) expected += 8;
    if (c.tol == Tol::SV) expected += 8 + 8 * c.n;
    if (c.lmm == CV_BDF && c.tol == Tol::WF) {
        ASSERT_EQ(expected, 752 + 80 * c.n);
    }
    // Sizing needs no buffer and is known before the first step.
    EXPECT_EQ(CVodeSerializationSize(in.m_mem), expected);

    // The size must not change once the integration is under way, even though the current order
    // and the number of history vectors in use do. A caller may therefore reserve the space once.
    in.steps(12);
    ASSERT_EQ(CVodeSerializationSize(in.m_mem), expected);
    // The 16 extra bytes are a guard filled with a marker value. Any of them that changes shows
    // the writer went beyond the size it announced.
    std::vector<unsigned char> bytes(static_cast<size_t>(expected) + 16, 0xAB);
    void *p = bytes.data();
    ASSERT_EQ(CVodeSerialize(in.m_mem, &p), expected);
    EXPECT_EQ(static_cast<unsigned char *>(p), bytes.data() + expected);
    for (size_t i = static_cast<size_t>(expected); i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0xAB) << "written past the record at " << i;

    // The magic is checked byte by byte, which fixes the order in the file independently of how an
    // integer is stored in memory.
    EXPECT_EQ(bytes[0], 0x32);
    EXPECT_EQ(bytes[1], 0x49);
    EXPECT_EQ(bytes[2], 0x4D);
    EXPECT_EQ(bytes[3], 0x46);
    EXPECT_EQ(readAt<uint32_t>(bytes, 4), 1u);
    CVodeMem cv = in.cv();
    EXPECT_EQ(readAt<double>(bytes, 8), cv->cv_uround);
    EXPECT_EQ(readAt<int32_t>(bytes, 16), c.lmm);
    EXPECT_EQ(readAt<int32_t>(bytes, 20), 2);  // Newton
    EXPECT_EQ(readAt<int32_t>(bytes, 24), c.tol == Tol::SS ? 1 : c.tol == Tol::SV ? 2 : 3);
    // The error-weight function leaves the relative tolerance unset (0).
    EXPECT_EQ(readAt<double>(bytes, 28), c.tol == Tol::WF ? 0.0 : RELTOL);
    if (c.tol == Tol::SS) {
        EXPECT_EQ(readAt<double>(bytes, 36), ABSTOL);
    }
    if (c.tol == Tol::SV) {
        EXPECT_EQ(readAt<int64_t>(bytes, 36), c.n);
    }

    RecordLayout lay(K, c.n, c.tol);
    // Ties the hand-written offsets to the size formula. A wrong block size would otherwise make
    // the following checks read from shifted positions.
    ASSERT_EQ(lay.end, static_cast<size_t>(expected));
    for (int j = 0; j < K + 4; ++j)
        EXPECT_EQ(readAt<int64_t>(bytes, lay.vector(j, c.n)), c.n) << "vector item " << j;
    // zn[1] data follow its length: the scaled derivative of the solution.
    EXPECT_EQ(readAt<double>(bytes, lay.vector(1, c.n) + 8), NV_Ith_S(cv->cv_zn[1], 0));
    EXPECT_EQ(readAt<int32_t>(bytes, lay.q()), cv->cv_q);
    EXPECT_EQ(readAt<int32_t>(bytes, lay.L()), cv->cv_L);
    EXPECT_EQ(readAt<double>(bytes, lay.h()), cv->cv_h);
    EXPECT_EQ(readAt<double>(bytes, lay.tn()), cv->cv_tn);
    // The last element of an array of K + 1 values, so a writer that stored only K of them would
    // be caught here. The reads of tq and item16 likewise probe positions deep inside their
    // blocks.
    EXPECT_EQ(readAt<double>(bytes, lay.tau + 8 * K), cv->cv_tau[K]);
    EXPECT_EQ(readAt<double>(bytes, lay.tq + 8 * 4), cv->cv_tq[4]);
    EXPECT_EQ(readAt<double>(bytes, lay.item16 + 8 * 6), cv->cv_nlscoef);
    EXPECT_EQ(readAt<int32_t>(bytes, lay.qmax()), cv->cv_qmax);
    // One-step mode makes one internal step per call, so the step count equals the number of
    // calls.
    EXPECT_EQ(readAt<int32_t>(bytes, lay.nst()), 12);
    EXPECT_EQ(readAt<int32_t>(bytes, lay.qmaxAlloc()), cv->cv_qmax_alloc);
    EXPECT_EQ(readAt<int32_t>(bytes, lay.item26 + 8), 0);  // SPGMR without preconditioner: no set-up
    EXPECT_EQ(readAt<int32_t>(bytes, lay.nrtfn), 0);
    // Without root functions each root-finding copy is five doubles and three integers.
    EXPECT_EQ(readAt<double>(bytes, lay.nrtfn + 4 + 24), cv->cv_toutc);
    EXPECT_EQ(readAt<double>(bytes, lay.nrtfn + 4 + 52 + 24), cv->cv_toutc);
    EXPECT_EQ(readAt<int32_t>(bytes, lay.end - 4), cv->cv_mxgnull);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CVodeRecordLayout, ::testing::Values(
    SizeCase{ "BdfWeightFunction", CV_BDF, Tol::WF, 8 },
    SizeCase{ "BdfWeightFunctionOneUnknown", CV_BDF, Tol::WF, 1 },
    SizeCase{ "BdfScalarTolerance", CV_BDF, Tol::SS, 5 },
    SizeCase{ "BdfVectorTolerance", CV_BDF, Tol::SV, 5 },
    SizeCase{ "AdamsWeightFunction", CV_ADAMS, Tol::WF, 4 }),
    [](const ::testing::TestParamInfo<SizeCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------

struct ModuleCase {
    Solver solver;
    Tol tol;
    // Selects between a saved Jacobian that exists from the start and one CVODE allocates in the
    // first step. Only the band case of the list uses it.
    bool cloneSavedJ;
};

class SolverModules : public ::testing::TestWithParam<ModuleCase> {
protected:
    Integration *make() {
        // The caller owns the result, and each test wraps it in a unique_ptr at once. Calling it
        // repeatedly gives memories with identical settings, which a restore requires.
        return new Integration(GetParam().solver, CV_BDF, GetParam().tol, 8, 0, GetParam().cloneSavedJ);
    }
};

TEST_P(SolverModules, ReadBackIntoTheSameMemoryChangesNothing) {
    std::unique_ptr<Integration> owner(make());
    Integration &in = *owner;
    in.steps(20);
    // Taken before save(), so the comparison after the restore also proves that writing a record
    // does not alter the memory.
    const std::vector<unsigned char> before = memoryImage(in);
    const std::vector<unsigned char> bytes = in.save();
    in.restore(bytes);
    EXPECT_TRUE(memoryImage(in) == before);
    EXPECT_TRUE(in.save() == bytes);
}

/*! Trajectory of 'count' steps: time and solution bits after each step. */
std::vector<double> trajectory(Integration &in, int count) {
    // Advances the integration it is given, so a state needed later must be saved before the call.
    // For 40 steps and 8 unknowns the result holds 40 * 9 = 360 values.
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        in.step();
        out.push_back(in.m_t);
        for (sunindextype k = 0; k < in.m_n; ++k)
            out.push_back(NV_Ith_S(in.m_y, k));
    }
    return out;
}

bool bitIdentical(const std::vector<double> &a, const std::vector<double> &b) {
    // Compares bits and not values: 0.0 and -0.0 count as different, and equal NaN patterns count
    // as equal. The sizes are tested first so that memcmp stays within both arrays.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_P(SolverModules, RestoredIntegrationTakesTheSameSteps) {
    const int before = 15, after = 40;
    std::unique_ptr<Integration> refOwner(make());
    Integration &ref = *refOwner;
    ref.steps(before);
    // Saved after 15 steps, and the reference then runs 40 more. The end state and counters are
    // taken only after that run, since they are what a restored integration must reach at its own
    // end.
    const std::vector<unsigned char> state = ref.save();
    const std::vector<double> expected = trajectory(ref, after);
    long int nfe = 0, nsetups = 0, nni = 0;
    CVodeGetNumRhsEvals(ref.m_mem, &nfe);
    CVodeGetNumLinSolvSetups(ref.m_mem, &nsetups);
    CVodeGetNumNonlinSolvIters(ref.m_mem, &nni);
    const std::vector<unsigned char> endState = ref.save();

    // The results are those of the heat equation.
    for (sunindextype i = 0; i < ref.m_n; ++i)
        EXPECT_NEAR(NV_Ith_S(ref.m_y, i), exactSolution(ref.m_n, i, ref.m_t), 2e-5) << i;

    auto check = [&](Integration &in, const char *what) {
        SCOPED_TRACE(what);
        // The first save checks that nothing was lost in reading, and the second, after 40 steps,
        // that nothing hidden was missing. A field left out of the record could pass the first
        // check and still make the step sizes, the counters or the end state drift apart.
        in.restore(state);
        EXPECT_TRUE(in.save() == state);
        EXPECT_TRUE(bitIdentical(trajectory(in, after), expected));
        long int v = 0;
        CVodeGetNumRhsEvals(in.m_mem, &v);       EXPECT_EQ(v, nfe);
        CVodeGetNumLinSolvSetups(in.m_mem, &v);  EXPECT_EQ(v, nsetups);
        CVodeGetNumNonlinSolvIters(in.m_mem, &v); EXPECT_EQ(v, nni);
        EXPECT_TRUE(in.save() == endState);
    };
    // This memory is 40 steps ahead of the record, so the restore must also take back newer
    // history, counters and matrices. The second call covers the opposite case, where CVODE's
    // set-up for the first step has not run.
    check(ref, "same memory, after it went on");
    std::unique_ptr<Integration> fresh(make());
    check(*fresh, "memory that never stepped");
}

TEST_P(SolverModules, StateOfTheInitialPointRestartsTheIntegration) {
    // A record written before the first step (band: no saved Jacobian allocated yet, pivots not
    // yet computed), read into a memory that has stepped, starts over as a new integration.
    std::unique_ptr<Integration> initial(make());
    // The step count in this record is 0, which makes CVODE run its first-step set-up again,
    // including the choice of the initial step size. Anything left over from the other memory's 25
    // steps would show as a different trajectory.
    const std::vector<unsigned char> state = initial->save();
    const std::vector<double> expected = trajectory(*initial, 20);

    std::unique_ptr<Integration> other(make());
    other->steps(25);
    other->restore(state);
    EXPECT_TRUE(bitIdentical(trajectory(*other, 20), expected));
}

// The scalar tolerance uses CVODE's own error-weight routine, whose data is the memory itself.
INSTANTIATE_TEST_SUITE_P(Modules, SolverModules, ::testing::Values(
    ModuleCase{ Solver::Krylov, Tol::WF, false }, ModuleCase{ Solver::Band, Tol::WF, false },
    ModuleCase{ Solver::Band, Tol::WF, true }, ModuleCase{ Solver::Krylov, Tol::SS, false }),
    [](const ::testing::TestParamInfo<ModuleCase> &i) {
        // Builds the name from all three fields, because the two band cases differ only in the
        // last one and test names must be unique.
        return std::string(i.param.solver == Solver::Krylov ? "Krylov" : "Band") +
               (i.param.tol == Tol::WF ? "WeightFunction" : "ScalarTolerance") +
               (i.param.cloneSavedJ ? "SavedJacobianAtAttach" : "");
    });

TEST(CVodeRecord, UnallocatedHistoryVectorsAreStoredAsZerosAndSkipped) {
    // With the order limited before initialisation only zn[0..3] exist; the record still
    // holds six history vectors.
    Integration a(Solver::Krylov, CV_BDF, Tol::WF, 6, 3);
    // Confirms the premise of the test: with the order limited to 3 this vector was not allocated.
    ASSERT_EQ(a.cv()->cv_zn[4], nullptr);
    a.steps(30);
    ASSERT_EQ(CVodeSerializationSize(a.m_mem), 752 + 80 * 6);
    const std::vector<unsigned char> state = a.save();
    // The layout is still built with six history vectors. For n = 6 item 5 starts at 36 + 5 * 56 =
    // 316 and its data at 324; it has the full length with zero contents. Record sizes thus depend
    // on the method and not on the order limit.
    RecordLayout lay(6, 6, Tol::WF);
    EXPECT_EQ(readAt<int64_t>(state, lay.vector(5, 6)), 6);
    EXPECT_EQ(readAt<double>(state, lay.vector(5, 6) + 8), 0.0);
    const std::vector<double> expected = trajectory(a, 20);
    // The destination needs the same order limit, because the reader compares the maximum and the
    // allocated order with its own and refuses other values.
    Integration b(Solver::Krylov, CV_BDF, Tol::WF, 6, 3);
    b.restore(state);
    EXPECT_TRUE(bitIdentical(trajectory(b, 20), expected));
}

// ---------------------------------------------------------------------------------------------

struct CorruptCase {
    const char *name;
    // The exact code and not just some negative value, since the code also determines how far the
    // cursor may have moved.
    int64_t expected;
    // Receives a valid record, its layout and the vector length, and changes the bytes in place.
    // The truncation cases leave the bytes alone and rely on the length limit.
    std::function<void(std::vector<unsigned char> &, const RecordLayout &, sunindextype)> corrupt;
    int64_t available;  // -1: unbounded read
};

class CVodeRecordRefused : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CVodeRecordRefused, LeavesTheMemoryUnchanged) {
    const CorruptCase &c = GetParam();
    const sunindextype n = 8;
    Integration src(Solver::Krylov);
    src.steps(20);
    std::vector<unsigned char> bytes(static_cast<size_t>(CVodeSerializationSize(src.m_mem)));
    void *w = bytes.data();
    ASSERT_GT(CVodeSerialize(src.m_mem, &w), 0);
    RecordLayout lay(6, n, Tol::WF);
    // Checks the offsets against a rule the data obey before anything is damaged. If the layout
    // were off, a case could be refused for another reason than the one it names.
    ASSERT_EQ(readAt<int32_t>(bytes, lay.q()) + 1, readAt<int32_t>(bytes, lay.L()));
    c.corrupt(bytes, lay, n);

    // Both kinds of destination are tried because a memory without steps still has unset history,
    // while a stepped one has live values that a partial read would overwrite.
    for (int stepped : { 0, 7 }) {
        SCOPED_TRACE(stepped ? "stepped memory" : "memory that never stepped");
        Integration dst(Solver::Krylov);
        dst.steps(stepped);
        // The reader must validate the whole record before storing anything. Some of the cases
        // damage items near the end of the record, when the vectors have already been passed, and
        // the image would reveal an early write.
        const std::vector<unsigned char> before = memoryImage(dst);
        void *p = bytes.data();
        const int64_t res = (c.available < 0) ? CVodeDeserialize(dst.m_mem, &p)
                                              : CVodeDeserializeLimited(dst.m_mem, &p, c.available);
        EXPECT_EQ(res, c.expected);
        const ptrdiff_t moved = static_cast<unsigned char *>(p) - bytes.data();
        EXPECT_EQ(moved, c.expected == CV_STATE_MISMATCH ? 0 : 8);
        EXPECT_TRUE(memoryImage(dst) == before);
    }
}

const int64_t UNBOUNDED = -1;

// Cases are built to break one rule at a time. An order of 6 is written with L = 7 and an order of
// 0 with L = 1, so L = q + 1 still holds and only the range 1 to 5 is violated. The correction
// index 6 is the first one past the vectors 0 to 5. Of the truncations, 1391 bytes lack only the
// last byte, 300 ends within vector item 3 (252 to 323), and 6 ends within the version.
INSTANTIATE_TEST_SUITE_P(Corrupt, CVodeRecordRefused, ::testing::Values(
    CorruptCase{ "WrongMagic", CV_STATE_WRONG_MAGIC,
        [](auto &b, auto &, auto) { b[3] = 0x47; }, UNBOUNDED },
    CorruptCase{ "WrongVersion", CV_STATE_WRONG_VERSION,
        [](auto &b, auto &, auto) { writeAt<uint32_t>(b, 4, 2); }, UNBOUNDED },
    CorruptCase{ "AdamsMethod", CV_STATE_MISMATCH,
        [](auto &b, auto &, auto) { writeAt<int32_t>(b, 16, CV_ADAMS); }, UNBOUNDED },
    CorruptCase{ "FunctionalIteration", CV_STATE_MISMATCH,
        [](auto &b, auto &, auto) { writeAt<int32_t>(b, 20, 1); }, UNBOUNDED },
    CorruptCase{ "ScalarToleranceKind", CV_STATE_MISMATCH,
        [](auto &b, auto &, auto) { writeAt<int32_t>(b, 24, 1); }, UNBOUNDED },
    CorruptCase{ "HistoryVectorLength", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto n) { writeAt<int64_t>(b, l.vector(0, n), n + 1); }, UNBOUNDED },
    CorruptCase{ "HugeVectorLength", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto n) {
            // The largest 64-bit value makes 8 + 8 * length overflow, so the length has to be
            // compared with the vector's own before it is used in a size calculation.
            writeAt<int64_t>(b, l.vector(2, n), std::numeric_limits<int64_t>::max()); }, UNBOUNDED },
    CorruptCase{ "NegativeVectorLength", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto n) { writeAt<int64_t>(b, l.vector(9, n), -1); }, UNBOUNDED },
    CorruptCase{ "OrderAboveMaximum", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.q(), 6); writeAt<int32_t>(b, l.L(), 7); }, UNBOUNDED },
    CorruptCase{ "OrderZero", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.q(), 0); writeAt<int32_t>(b, l.L(), 1); }, UNBOUNDED },
    CorruptCase{ "LengthNotOrderPlusOne", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.L(), readAt<int32_t>(b, l.L()) + 1); }, UNBOUNDED },
    CorruptCase{ "PlannedOrderAboveMaximum", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.qprime(), 6); }, UNBOUNDED },
    CorruptCase{ "PlannedOrderZero", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.qprime(), 0); }, UNBOUNDED },
    CorruptCase{ "LastOrderAboveAllocation", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.qu(), 9); }, UNBOUNDED },
    CorruptCase{ "NewtonIterationAboveLimit", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.item17, 4); }, UNBOUNDED },
    CorruptCase{ "MaximumOrder", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.qmax(), 4); }, UNBOUNDED },
    CorruptCase{ "AllocatedOrder", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.qmaxAlloc(), 12); }, UNBOUNDED },
    CorruptCase{ "SavedCorrectionIndex", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.indxAcor(), 6); }, UNBOUNDED },
    CorruptCase{ "NegativeSavedCorrectionIndex", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.indxAcor(), -1); }, UNBOUNDED },
    CorruptCase{ "NegativeStepCount", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.nst(), -3); }, UNBOUNDED },
    CorruptCase{ "StepSizeNotANumber", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<double>(b, l.h(), std::numeric_limits<double>::quiet_NaN()); }, UNBOUNDED },
    CorruptCase{ "InfiniteTime", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<double>(b, l.tn(), std::numeric_limits<double>::infinity()); }, UNBOUNDED },
    CorruptCase{ "ZeroStepSize", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<double>(b, l.h(), 0.0); writeAt<double>(b, l.hprime(), 0.0); }, UNBOUNDED },
    CorruptCase{ "NextStepReversed", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<double>(b, l.hprime(), -readAt<double>(b, l.hprime())); }, UNBOUNDED },
    CorruptCase{ "ZeroHistoryScale", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<double>(b, l.hscale(), 0.0); }, UNBOUNDED },
    CorruptCase{ "WorkspaceSize", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.item21 + 8, 1); }, UNBOUNDED },
    CorruptCase{ "JacobianFlagNotBoolean", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.jcur, 7); }, UNBOUNDED },
    CorruptCase{ "RootFunctions", CV_STATE_MISMATCH,
        [](auto &b, auto &l, auto) { writeAt<int32_t>(b, l.nrtfn, 1); }, UNBOUNDED },
    CorruptCase{ "TruncatedByOneByte", CV_STATE_MISMATCH,
        [](auto &, auto &, auto) {}, 752 + 80 * 8 - 1 },
    CorruptCase{ "TruncatedInsideVectors", CV_STATE_MISMATCH,
        [](auto &, auto &, auto) {}, 300 },
    CorruptCase{ "TruncatedHeader", CV_STATE_MISMATCH,
        [](auto &, auto &, auto) {}, 6 }),
    [](const ::testing::TestParamInfo<CorruptCase> &i) { return std::string(i.param.name); });

// Every integer field within the range CVODE can hold, compared without overflow; the tolerances
// equal to the memory's own; the owner's solution equal to the record's zn[0]. A refusal names
// the field and changes nothing; a value on the boundary inside is taken and the integration
// goes on to the exact solution.
TEST(CVodeRecord, RestoredFieldsAreCheckedBeforeAnythingIsCopied) {
    typedef std::vector<unsigned char> Bytes;
    struct Case {
        const char *name;
        Tol tol;
        std::function<void(Bytes &, const RecordLayout &, std::vector<double> &y)> edit;
        const char *field;   // refused with this field, or nullptr: accepted
    };
    const sunindextype n = 8;
    const int32_t INT_MAX32 = std::numeric_limits<int32_t>::max();
    const int32_t INT_MIN32 = std::numeric_limits<int32_t>::min();
    const double inf = std::numeric_limits<double>::infinity();
    // offsets behind the layout's anchors, in the order the record stores the fields
    auto at = [](size_t RecordLayout::*anchor, size_t plus) {
        return [anchor, plus](const RecordLayout &l) { return l.*anchor + plus; }; };
    auto setAt = [](std::function<size_t(const RecordLayout &)> off, std::function<int32_t(const Bytes &, const RecordLayout &)> v) {
        return [off, v](Bytes &b, const RecordLayout &l, std::vector<double> &) { writeAt<int32_t>(b, off(l), v(b, l)); }; };
    auto nst = [](const Bytes &b, const RecordLayout &l) { return readAt<int32_t>(b, l.nst()); };
    auto value = [](int32_t v) { return [v](const Bytes &, const RecordLayout &) { return v; }; };
    const auto NEXT_Q = at(&RecordLayout::p, 20), QWAIT = at(&RecordLayout::p, 24),
               L = at(&RecordLayout::p, 28), NFE = at(&RecordLayout::item19, 4), NSTLP = at(&RecordLayout::item22, 4),
               NSCON = at(&RecordLayout::item26, 48), NOR = at(&RecordLayout::item26, 52);
    auto plus = [nst](int32_t d) { return [nst, d](const Bytes &b, const RecordLayout &l) { return nst(b, l) + d; }; };
    auto setD = [](size_t off, double v) { return [off, v](Bytes &b, const RecordLayout &, std::vector<double> &) {
        writeAt<double>(b, off, v); }; };
    auto orderAndLength = [](int32_t q, int32_t L) { return [q, L](Bytes &b, const RecordLayout &l, std::vector<double> &) {
        writeAt<int32_t>(b, l.q(), q); writeAt<int32_t>(b, l.L(), L); }; };
    const Case cases[] = {
        { "unchanged", Tol::WF, [](Bytes &, const RecordLayout &, std::vector<double> &) {}, nullptr },
        // order: q + 1 must not overflow in the test
        { "q 2147483647", Tol::WF, orderAndLength(INT_MAX32, 4), "q" },
        { "q 2147483647, L -2147483648", Tol::WF, orderAndLength(INT_MAX32, INT_MIN32), "q" },
        { "q 0", Tol::WF, orderAndLength(0, 1), "q" },
        { "q 1", Tol::WF, orderAndLength(1, 2), nullptr },
        { "q qmax", Tol::WF, orderAndLength(5, 6), nullptr },
        { "q qmax + 1", Tol::WF, orderAndLength(6, 7), "q" },
        { "L q + 2", Tol::WF, [](Bytes &b, const RecordLayout &l, std::vector<double> &) {
            writeAt<int32_t>(b, l.L(), readAt<int32_t>(b, l.q()) + 2); }, "L" },
        { "L -2147483648", Tol::WF, setAt(L, value(INT_MIN32)), "L" },
        // the steps to wait before an order change
        { "qwait -2147483648", Tol::WF, setAt(QWAIT, value(INT_MIN32)), "qwait" },
        { "qwait -1", Tol::WF, setAt(QWAIT, value(-1)), "qwait" },
        { "qwait 0", Tol::WF, setAt(QWAIT, value(0)), nullptr },
        { "qwait 13", Tol::WF, setAt(QWAIT, value(13)), nullptr },
        { "qwait 14", Tol::WF, setAt(QWAIT, value(14)), "qwait" },
        { "qwait 2147483647", Tol::WF, setAt(QWAIT, value(INT_MAX32)), "qwait" },
        { "next_q -1", Tol::WF, setAt(NEXT_Q, value(-1)), "next_q" },
        { "next_q 0", Tol::WF, setAt(NEXT_Q, value(0)), nullptr },
        { "next_q qmax", Tol::WF, setAt(NEXT_Q, value(5)), nullptr },
        { "next_q qmax + 1", Tol::WF, setAt(NEXT_Q, value(6)), "next_q" },
        // counters: from 0 up, and no more steps since an event than steps
        { "nfe -1", Tol::WF, setAt(NFE, value(-1)), "nfe" },
        { "nfe 0", Tol::WF, setAt(NFE, value(0)), nullptr },
        { "nstlp -1", Tol::WF, setAt(NSTLP, value(-1)), "nstlp" },
        { "nstlp nst", Tol::WF, setAt(NSTLP, plus(0)), nullptr },
        { "nstlp nst + 1", Tol::WF, setAt(NSTLP, plus(1)), "nstlp" },
        { "nscon -1", Tol::WF, setAt(NSCON, value(-1)), "nscon" },
        { "nscon nst", Tol::WF, setAt(NSCON, plus(0)), nullptr },
        { "nscon nst + 1", Tol::WF, setAt(NSCON, plus(1)), "nscon" },
        { "nscon 2147483647", Tol::WF, setAt(NSCON, value(INT_MAX32)), "nscon" },
        { "nor -1", Tol::WF, setAt(NOR, value(-1)), "nor" },
        { "nor nst", Tol::WF, setAt(NOR, plus(0)), nullptr },
        { "nor nst + 1", Tol::WF, setAt(NOR, plus(1)), "nor" },
        // tolerances: the memory's own, bit for bit
        { "reltol inf", Tol::SS, setD(28, inf), "reltol" },
        { "reltol 1e300", Tol::SS, setD(28, 1e300), "reltol" },
        { "reltol one ulp above", Tol::SS, setD(28, std::nextafter(RELTOL, 1.0)), "reltol" },
        { "reltol -1e-6", Tol::SS, setD(28, -RELTOL), "reltol" },
        { "reltol of a weight function", Tol::WF, setD(28, 1e300), "reltol" },
        { "abstol 0", Tol::SS, setD(36, 0.0), "abstol" },
        { "abstol NaN", Tol::SS, setD(36, std::numeric_limits<double>::quiet_NaN()), "abstol" },
        { "abstol unchanged", Tol::SS, [](Bytes &, const RecordLayout &, std::vector<double> &) {}, nullptr },
        { "abstol vector entry", Tol::SV, setD(36 + 8 + 8 * 2, 2 * ABSTOL), "abstol" },
        { "abstol vector unchanged", Tol::SV, [](Bytes &, const RecordLayout &, std::vector<double> &) {}, nullptr },
        // the owner's solution and the record's
        { "zn[0] negated, y unchanged", Tol::WF, [](Bytes &b, const RecordLayout &l, std::vector<double> &) {
            for (sunindextype i = 0; i < n; ++i) {
                const size_t off = l.vector(0, n) + 8 + 8 * static_cast<size_t>(i);
                writeAt<double>(b, off, -readAt<double>(b, off));
            } }, "zn[0]" },
        { "y one entry 1e-9 off", Tol::WF, [](Bytes &, const RecordLayout &, std::vector<double> &y) {
            y[3] *= 1 + 1e-9; }, "zn[0]" },
        { "y one entry one ulp off", Tol::WF, [](Bytes &, const RecordLayout &, std::vector<double> &y) {
            y[3] = std::nextafter(y[3], 1.0); }, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Integration src(Solver::Krylov, CV_BDF, c.tol);
        src.steps(20);
        Bytes b(static_cast<size_t>(CVodeSerializationSize(src.m_mem)));
        void *p = b.data();
        ASSERT_GT(CVodeSerialize(src.m_mem, &p), 0);
        const RecordLayout lay(6, n, c.tol);
        ASSERT_EQ(readAt<int32_t>(b, lay.nst()), 20);
        std::vector<double> y(NV_DATA_S(src.m_y), NV_DATA_S(src.m_y) + n);
        c.edit(b, lay, y);

        Integration dst(Solver::Krylov, CV_BDF, c.tol);
        dst.steps(3);
        const std::vector<unsigned char> before = memoryImage(dst);
        p = b.data();
        const char *field = "(not set)";
        const int64_t res = CVodeDeserializeChecked(dst.m_mem, &p, static_cast<int64_t>(b.size()), src.m_t, 0.0,
                                                    y.data(), n, &field);
        if (c.field != nullptr) {
            EXPECT_EQ(res, CV_STATE_MISMATCH);
            EXPECT_STREQ(field, c.field);
            EXPECT_TRUE(memoryImage(dst) == before);
            EXPECT_EQ(p, static_cast<void *>(b.data()));
            continue;
        }
        ASSERT_EQ(res, static_cast<int64_t>(b.size()));
        EXPECT_EQ(field, nullptr);
        // the integration goes on to the exact solution at t = 0.5
        N_VScale(1.0, src.m_y, dst.m_y);
        CVodeSetStopTime(dst.m_mem, 0.5);
        double t = 0;
        ASSERT_LT(src.m_t, 0.5);
        ASSERT_GE(CVode(dst.m_mem, 0.5, dst.m_y, &t, CV_NORMAL), 0);
        ASSERT_EQ(t, 0.5);
        for (sunindextype i = 0; i < n; ++i)
            EXPECT_NEAR(NV_Ith_S(dst.m_y, i), exactSolution(n, i, 0.5), 1e-4);
    }

    // a record that ends early names its length
    Integration src(Solver::Krylov);
    src.steps(5);
    Bytes b(static_cast<size_t>(CVodeSerializationSize(src.m_mem)));
    void *p = b.data();
    ASSERT_GT(CVodeSerialize(src.m_mem, &p), 0);
    Integration dst(Solver::Krylov);
    p = b.data();
    const char *field = nullptr;
    EXPECT_EQ(CVodeDeserializeChecked(dst.m_mem, &p, static_cast<int64_t>(b.size()) - 1, src.m_t, 0.0,
                                      NV_DATA_S(src.m_y), 8, &field), CV_STATE_MISMATCH);
    EXPECT_STREQ(field, "record length");
}

/*! Two root functions that stay away from zero over the test interval. */
int farRoots(realtype t, N_Vector y, realtype *g, void * /*user_data*/) {
    // The solution stays far above -10 and time starts at 0, so neither function changes sign.
    // Otherwise CVODE would return early with a root code, which step() treats as a failure.
    g[0] = NV_Ith_S(y, 0) + 10.0;
    g[1] = t + 100.0;
    return 0;
}

TEST(CVodeRecord, RootFindingArraysAreStoredTwice) {
    const int R = 2;
    Integration a(Solver::Krylov);
    ASSERT_EQ(CVodeRootInit(a.m_mem, R, farRoots), CV_SUCCESS);
    const int rootdir[R] = { 1, -1 };
    CVodeSetRootDirection(a.m_mem, const_cast<int *>(rootdir));
    a.steps(12);
    // 60 bytes per root function: 28 in the first copy (one integer and three doubles) and 32 in
    // the second, which adds the direction. Here the size is 752 + 640 + 120 = 1512.
    ASSERT_EQ(CVodeSerializationSize(a.m_mem), 752 + 80 * 8 + 60 * R);
    const std::vector<unsigned char> state = a.save();
    // Second copy: iroots, then the directions.
    RecordLayout lay(6, 8, Tol::WF);
    // Start of the second copy: past the count (4 bytes) and the first copy, which is 52 + 28 * 2
    // = 108 bytes. It begins with two integers, so the directions are at 8 and 12 bytes from here.
    // In the first copy the function values follow two integers and three doubles, hence 4 * R +
    // 24.
    const size_t second = lay.nrtfn + 4 + 52 + 28 * R;
    EXPECT_EQ(readAt<int32_t>(state, second + 4 * R), 1);
    EXPECT_EQ(readAt<int32_t>(state, second + 4 * R + 4), -1);
    EXPECT_EQ(readAt<double>(state, lay.nrtfn + 4 + 4 * R + 24), a.cv()->cv_glo[0]);

    const std::vector<unsigned char> before = memoryImage(a);
    a.restore(state);
    EXPECT_TRUE(memoryImage(a) == before);

    const std::vector<double> expected = trajectory(a, 15);
    // No root directions are set on this memory, so the -1 found after the restore can only come
    // from the record. The number of root functions has to match beforehand, because the arrays
    // are allocated by CVodeRootInit.
    Integration b(Solver::Krylov);
    ASSERT_EQ(CVodeRootInit(b.m_mem, R, farRoots), CV_SUCCESS);
    b.restore(state);
    EXPECT_EQ(b.cv()->cv_rootdir[1], -1);
    EXPECT_TRUE(bitIdentical(trajectory(b, 15), expected));

    // A memory without root functions does not take the record.
    Integration c(Solver::Krylov);
    std::vector<unsigned char> bytes = state;
    void *p = bytes.data();
    EXPECT_EQ(CVodeDeserialize(c.m_mem, &p), CV_STATE_MISMATCH);
}

// Shared by every integration that uses roughRhs. It is raised for one call only and must be back
// at 0 before other steps are taken.
double g_rough = 0.0;   // amplitude of the rough forcing, 0: none

/*! The heat equation; while g_rough is not zero, with a forcing of that amplitude that
    oscillates far faster than any step could follow. */
int roughRhs(realtype t, N_Vector y, N_Vector ydot, void *user_data) {
    // The smooth part is computed first and overwrites ydot; the forcing is then added to it. With
    // g_rough at 0 the result is exactly that of heatRhs, so the integration before and after the
    // disturbance is the plain test problem.
    heatRhs(t, y, ydot, user_data);
    if (g_rough != 0.0)
        for (sunindextype i = 0; i < NV_LENGTH_S(y); ++i)
            NV_Ith_S(ydot, i) += g_rough * std::sin(1e13 * t);
    return 0;
}

TEST(CVodeRecord, StateAfterAFailedCallIsRestored) {
    // CVODE's state after a failed call, which a master may save as well:
    // - repeated error-test failures lower the order while the order planned by the last good
    //   step stays behind;
    // - Newton failures end with a Jacobian that is current, which the Newton solver must know
    //   after a restore.
    struct Case { const char *name; Solver solver; double amplitude; int result; bool jacobianCurrent; };
    const Case cases[] = {
        { "error-test failures", Solver::Krylov, 1e4, CV_ERR_FAILURE, false },
        { "Newton failures", Solver::Band, 1e15, CV_CONV_FAILURE, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Source and destination must have the same right-hand side and solver, so both come from
        // this lambda. The error handler silences the messages that the deliberate failure would
        // print.
        auto make = [&c] {
            std::unique_ptr<Integration> in(new Integration(c.solver, CV_BDF, Tol::WF, 8, 0, false, roughRhs));
            CVodeSetErrHandlerFn(in->m_mem, silentErrors, nullptr);
            return in;
        };
        std::unique_ptr<Integration> a = make();
        a->steps(60);
        g_rough = c.amplitude;
        // CVode is called directly because step() would report the failure as a test error. The 60
        // steps before it have built up an order and a history for the failure to disturb.
        const int res = CVode(a->m_mem, 10.0, a->m_y, &a->m_t, CV_ONE_STEP);
        // Reset before the result is checked: ASSERT leaves the test at once, and a non-zero
        // amplitude would otherwise carry over into later tests.
        g_rough = 0.0;
        ASSERT_EQ(res, c.result);
        ASSERT_EQ(a->cv()->cv_jcur != 0, c.jacobianCurrent);
        const std::vector<unsigned char> state = a->save();
        // After the failure the same memory continues with the smooth problem, and this
        // continuation is the reference for the restored one.
        const std::vector<double> expected = trajectory(*a, 20);

        std::unique_ptr<Integration> b = make();
        b->restore(state);
        EXPECT_TRUE(b->save() == state);
        // A fresh Newton solver starts with a Jacobian marked old; the record's flag must win.
        EXPECT_EQ(static_cast<SUNNonlinearSolverContent_Newton>(b->cv()->NLS->content)->jcur != 0, c.jacobianCurrent);
        EXPECT_TRUE(bitIdentical(trajectory(*b, 20), expected));
    }
}

TEST(CVodeRecord, ExactLimitIsAccepted) {
    Integration src(Solver::Krylov);
    src.steps(5);
    // Holds both records, 1392 + 64 bytes, while the limit given covers only the first. The reader
    // must stop at its own record and accept a limit equal to its size.
    std::vector<unsigned char> bytes = src.save();
    Integration dst(Solver::Krylov);
    void *p = bytes.data();
    EXPECT_EQ(CVodeDeserializeLimited(dst.m_mem, &p, 752 + 80 * 8), 752 + 80 * 8);
}

// ---------------------------------------------------------------------------------------------

TEST(CVSpilsRecord, HoldsTheKrylovModuleBookkeeping) {
    Integration in(Solver::Krylov);
    in.steps(25);
    // The size is a constant and needs no memory: four doubles and eight 32-bit integers make 32 +
    // 32 = 64 bytes.
    EXPECT_EQ(CVSpilsSerializationSize(nullptr), 64);
    std::vector<unsigned char> b(64);
    void *p = b.data();
    ASSERT_EQ(CVSpilsSerialize(in.m_mem, &p), 64);
    CVLsMem ls = in.ls();
    const double sqrtN = std::sqrt(8.0);
    EXPECT_DOUBLE_EQ(readAt<double>(b, 0), sqrtN);
    EXPECT_EQ(readAt<double>(b, 8), 0.05);   // CVODE's default linear-to-nonlinear factor
    // Exact equality is justified because this is the same product of the same two doubles that
    // CVODE forms, so the bits agree. The next item is that tolerance scaled by the norm factor.
    const double deltar = 0.05 * in.cv()->cv_tq[4];
    EXPECT_EQ(readAt<double>(b, 16), deltar);
    EXPECT_EQ(readAt<double>(b, 24), deltar * ls->nrmfac);
    EXPECT_GT(ls->nli, 0);
    // The counters are long in memory but occupy 32 bits each in the record, at offsets 32 to 56.
    // The last flag follows at 60 and completes the 64 bytes.
    const long int fields[] = { ls->nstlj, ls->npe, ls->nli, ls->nps, ls->ncfl, ls->njtimes, ls->nfeDQ };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(readAt<int32_t>(b, 32 + 4 * i), fields[i]) << i;
    EXPECT_EQ(readAt<int32_t>(b, 60), ls->last_flag);
}

TEST(CVSpilsRecord, ForeignRecordsAreRefused) {
    Integration src(Solver::Krylov);
    src.steps(10);
    std::vector<unsigned char> good(64);
    void *w = good.data();
    ASSERT_EQ(CVSpilsSerialize(src.m_mem, &w), 64);

    struct Case { const char *name; size_t off; double value; size_t length; };
    const Case cases[] = {
        { "other problem size", 0, std::sqrt(9.0), 64 },
        { "other linear tolerance factor", 8, 0.1, 64 },
        { "truncated", 0, std::sqrt(8.0), 63 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> b = good;
        writeAt<double>(b, c.off, c.value);
        Integration dst(Solver::Krylov);
        dst.steps(3);
        EXPECT_EQ(readRecord(dst, Record::LinearSolver, b.data(), c.length), CV_STATE_MISMATCH);
    }
    // the seven counters count from 0 up
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        for (int32_t v : { -1, 0 }) {
            std::vector<unsigned char> b = good;
            writeAt<int32_t>(b, 32 + 4 * i, v);
            Integration dst(Solver::Krylov);
            EXPECT_EQ(readRecord(dst, Record::LinearSolver, b.data(), 64), v < 0 ? CV_STATE_MISMATCH : 64);
        }
    }
    // A Krylov record does not go into a band module, nor the other way round.
    Integration band(Solver::Band);
    std::vector<unsigned char> b = good;
    void *p = b.data();
    EXPECT_EQ(CVSpilsDeserialize(band.m_mem, &p), CV_STATE_MISMATCH);
    EXPECT_EQ(CVDlsSerializationSize(src.m_mem), CV_STATE_MISMATCH);
    EXPECT_EQ(CVDlsDeserialize(src.m_mem, &p), CV_STATE_MISMATCH);
}

// ---------------------------------------------------------------------------------------------

/*! Offsets of the band record: n, ml, mu, smu, jacDQ, two matrix items, two pivot arrays,
    four counters. */
struct BandLayout {
    // The two lengths count doubles. For 40, 40 and n = 10: m = 20 after five integers, j = 20 +
    // 328 = 348, filler = 676, pivots = 716, counters = 756 and end = 772. The pivots take 32 bits
    // each in the record, unlike the wider index type in memory.
    BandLayout(int64_t ldataM, int64_t ldataJ, int64_t n_) : n(n_) {
        m = 20;
        j = m + 8 + 8 * ldataM;
        filler = j + 8 + 8 * ldataJ;
        pivots = filler + 4 * n;
        counters = pivots + 4 * n;
        end = counters + 16;
    }
    int64_t n;
    size_t m, j, filler, pivots, counters, end;
};

TEST(CVDlsRecord, HoldsMatricesPivotsAndCounters) {
    Integration in(Solver::Band, CV_BDF, Tol::WF, 10);
    // Before the first step the saved Jacobian is not allocated; its block has A's size.
    // n = 10, ml = mu = 1: A stores smu = 2, so ldata = 10 * (2 + 1 + 1) = 40.
    ASSERT_EQ(in.ls()->savedJ, nullptr);
    // 36 is the five leading integers plus the four counters. Each matrix is 8 + 8 * 40 = 328
    // bytes, and the two pivot arrays are 40 bytes each. The size is the same after 20 steps,
    // although the saved Jacobian exists only then.
    EXPECT_EQ(CVDlsSerializationSize(in.m_mem), 36 + 328 + 328 + 80);
    EXPECT_EQ(DlsMatSerializationSize(in.m_A), 328);

    in.steps(20);
    CVLsMem ls = in.ls();
    ASSERT_NE(ls->savedJ, nullptr);
    ASSERT_GT(ls->nje, 0);
    const int64_t size = CVDlsSerializationSize(in.m_mem);
    ASSERT_EQ(size, 772);
    std::vector<unsigned char> b(static_cast<size_t>(size));
    void *p = b.data();
    ASSERT_EQ(CVDlsSerialize(in.m_mem, &p), size);
    BandLayout lay(40, 40, 10);
    ASSERT_EQ(lay.end, static_cast<size_t>(size));
    // Dimension, lower, upper and storage bandwidth, then 1 because the Jacobian is approximated
    // by difference quotients.
    const int32_t head[] = { 10, 1, 1, 2, 1 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readAt<int32_t>(b, 4 * i), head[i]) << i;
    EXPECT_EQ(readAt<int64_t>(b, lay.m), 40);
    EXPECT_EQ(std::memcmp(b.data() + lay.m + 8, SM_DATA_B(ls->A), 320), 0);
    EXPECT_EQ(readAt<int64_t>(b, lay.j), 40);
    EXPECT_EQ(std::memcmp(b.data() + lay.j + 8, SM_DATA_B(ls->savedJ), 320), 0);
    const sunindextype *piv = bandPivots(ls->LS);
    // After real steps the pivots are valid rows, so both arrays hold them unchanged.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(readAt<int32_t>(b, lay.filler + 4 * k), piv[k]);
        EXPECT_EQ(readAt<int32_t>(b, lay.pivots + 4 * k), piv[k]);
    }
    const long int counters[] = { ls->nstlj, ls->nje, ls->nfeDQ, ls->last_flag };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(readAt<int32_t>(b, lay.counters + 4 * i), counters[i]) << i;
}

TEST(CVDlsRecord, PivotsOfAnUnfactoredModuleAreStoredAsValidRows) {
    Integration in(Solver::Band, CV_BDF, Tol::WF, 6);
    sunindextype *piv = bandPivots(in.m_ls);
    // The writer keeps a pivot k or k + 1 and replaces others by k. So -4 becomes 0, 99 becomes 1,
    // the 1 in place 2 and the 0 in place 3 lie above the diagonal and become 2 and 3, the 5 in
    // place 4 is k + 1 and stays, and 1000000 in the last place becomes 5.
    const sunindextype junk[] = { -4, 99, 1, 0, 5, 1000000 };
    std::memcpy(piv, junk, sizeof(junk));
    std::vector<unsigned char> b(static_cast<size_t>(CVDlsSerializationSize(in.m_mem)));
    void *p = b.data();
    ASSERT_GT(CVDlsSerialize(in.m_mem, &p), 0);
    BandLayout lay(6 * 4, 6 * 4, 6);
    const int32_t expected[] = { 0, 1, 2, 3, 5, 5 };  // row k or k+1 (one sub-diagonal), last n-1
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(readAt<int32_t>(b, lay.pivots + 4 * k), expected[k]) << k;
    p = b.data();
    // What the writer produces must also pass the reader's own pivot check, even when the matrix
    // was not factored yet.
    EXPECT_EQ(CVDlsDeserialize(in.m_mem, &p), static_cast<int64_t>(b.size()));
}

TEST(CVDlsRecord, ForeignRecordsAreRefused) {
    const sunindextype n = 10;
    Integration src(Solver::Band, CV_BDF, Tol::WF, n);
    src.steps(15);
    std::vector<unsigned char> good(static_cast<size_t>(CVDlsSerializationSize(src.m_mem)));
    void *w = good.data();
    ASSERT_GT(CVDlsSerialize(src.m_mem, &w), 0);
    const BandLayout lay(40, 40, n);

    struct Case { const char *name; std::function<void(std::vector<unsigned char> &)> corrupt; size_t length; };
    // Pivot 3 may be row 3 or 4, so 5 is below the band and 2 above the diagonal. The last pivot
    // can only be 9, and 10 would address a row outside the matrix. As one bad pivot is enough for
    // a refusal, they have to be tested before the matrices are stored.
    const Case cases[] = {
        { "dimension", [](auto &b) { writeAt<int32_t>(b, 0, 11); }, lay.end },
        { "lower bandwidth", [](auto &b) { writeAt<int32_t>(b, 4, 2); }, lay.end },
        { "upper bandwidth", [](auto &b) { writeAt<int32_t>(b, 8, 0); }, lay.end },
        { "storage bandwidth", [](auto &b) { writeAt<int32_t>(b, 12, 1); }, lay.end },
        { "Jacobian kind", [](auto &b) { writeAt<int32_t>(b, 16, 0); }, lay.end },
        { "matrix data length", [&](auto &b) { writeAt<int64_t>(b, lay.m, 41); }, lay.end },
        { "saved Jacobian length", [&](auto &b) { writeAt<int64_t>(b, lay.j, 1 << 30); }, lay.end },
        { "pivot beyond the band", [&](auto &b) { writeAt<int32_t>(b, lay.pivots + 4 * 3, 5); }, lay.end },
        { "pivot above the diagonal", [&](auto &b) { writeAt<int32_t>(b, lay.pivots + 4 * 3, 2); }, lay.end },
        { "last pivot out of range", [&](auto &b) { writeAt<int32_t>(b, lay.pivots + 4 * 9, 10); }, lay.end },
        { "truncated", [](auto &) {}, lay.end - 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so damage does not add up and one cause stands
        // behind each refusal.
        std::vector<unsigned char> b = good;
        c.corrupt(b);
        Integration dst(Solver::Band, CV_BDF, Tol::WF, n);
        dst.steps(4);
        EXPECT_EQ(readRecord(dst, Record::LinearSolver, b.data(), c.length), CV_STATE_MISMATCH);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(ElementForms, VectorAndMatrixItems) {
    SUNContext ctx = nullptr;
    ASSERT_EQ(SUNContext_Create(nullptr, &ctx), 0);
    N_Vector v = N_VNew_Serial(3, ctx);
    N_Vector w = N_VNew_Serial(3, ctx);
    N_Vector other = N_VNew_Serial(4, ctx);
    N_Vector empty = N_VNew_Serial(0, ctx);
    // Values whose bits are easily lost: -0.0 compares equal to 0.0, and the smallest denormal
    // disappears if it is flushed to zero. For this reason the result is compared with memcmp.
    const double values[] = { 1.5, -0.0, std::numeric_limits<double>::denorm_min() };
    std::memcpy(NV_DATA_S(v), values, sizeof(values));

    // A length and three values make 32 bytes; the empty vector adds its 8-byte length.
    std::vector<unsigned char> b(8 + 24 + 8);
    void *p = b.data();
    N_VSerialize(&p, v);
    N_VSerialize(&p, empty);   // a vector of length 0 is its length alone
    EXPECT_EQ(static_cast<unsigned char *>(p), b.data() + b.size());
    EXPECT_EQ(readAt<int64_t>(b, 0), 3);
    EXPECT_EQ(readAt<int64_t>(b, 32), 0);

    p = b.data();
    // The length 3 does not fit a vector of 4. The cursor must stay at the item, because the next
    // call reads the same bytes into a vector that does fit.
    EXPECT_EQ(N_VDeserialize(&p, other), CV_STATE_MISMATCH);
    EXPECT_EQ(p, static_cast<void *>(b.data()));
    EXPECT_EQ(N_VDeserialize(&p, w), 0);
    EXPECT_EQ(std::memcmp(NV_DATA_S(w), values, sizeof(values)), 0);
    EXPECT_EQ(N_VDeserialize(&p, empty), 0);
    EXPECT_EQ(static_cast<unsigned char *>(p), b.data() + b.size());

    // mu = 1, ml = 2, storage smu = 3: ldata = 5 * (3 + 2 + 1) = 30
    SUNMatrix A = SUNBandMatrix(5, 1, 2, ctx);
    SUNMatrix B = SUNBandMatrix(5, 1, 2, ctx);
    // A smaller lower bandwidth gives 5 * (2 + 1 + 1) = 20 values instead of 30, so the stored
    // length alone is enough to refuse it. The following read into B again depends on the cursor
    // not having moved.
    SUNMatrix C = SUNBandMatrix(5, 1, 1, ctx);
    ASSERT_EQ(DlsMatSerializationSize(A), 8 + 8 * 30);
    // Each element gets a different value, so a shift or a swapped column would be noticed.
    for (int i = 0; i < 30; ++i)
        SM_DATA_B(A)[i] = 0.25 * i;
    std::vector<unsigned char> m(static_cast<size_t>(DlsMatSerializationSize(A)));
    p = m.data();
    DlsMatSerialize(&p, A);
    EXPECT_EQ(static_cast<unsigned char *>(p), m.data() + m.size());
    p = m.data();
    EXPECT_EQ(DlsMatDeserialize(&p, C), CV_STATE_MISMATCH);
    EXPECT_EQ(DlsMatDeserialize(&p, B), 0);
    EXPECT_EQ(std::memcmp(SM_DATA_B(A), SM_DATA_B(B), 30 * sizeof(double)), 0);

    SUNMatDestroy(A);
    SUNMatDestroy(B);
    SUNMatDestroy(C);
    N_VDestroy(v);
    N_VDestroy(w);
    N_VDestroy(other);
    N_VDestroy(empty);
    SUNContext_Free(&ctx);
}

// ---------------------------------------------------------------------------------------------
// Robustness: every truncation of a real record and a fixed-seed set of byte changes. Each record
// is handed in through a heap block of exactly its (possibly truncated) length, so that a read
// beyond the bytes given shows up under the address sanitizer. A refused record must leave the
// memory and the cursor as they were; an accepted one must leave a memory that can be stepped.

class DamagedRecords : public ::testing::TestWithParam<Solver> {
protected:
    void SetUp() override {
        Integration src(GetParam());
        src.steps(20);
        // The combined state is cut at this offset: bytes before it are the integrator record,
        // those from it on the linear-solver record. It has to be taken from the same memory that
        // is saved.
        m_cvSize = static_cast<size_t>(CVodeSerializationSize(src.m_mem));
        m_state = src.save();
    }

    /*! Destination memory: never stepped, or stepped a little. */
    std::unique_ptr<Integration> destination(bool stepped) const {
        std::unique_ptr<Integration> d(new Integration(GetParam()));
        // Stepping from a damaged but accepted record may fail with an error code, which is a
        // permitted outcome here, so CVODE's messages are suppressed.
        CVodeSetErrHandlerFn(d->m_mem, silentErrors, nullptr);
        if (stepped)
            d->steps(3);
        return d;
    }

    std::vector<unsigned char> record(Record r) const {
        return r == Record::Integrator
            ? std::vector<unsigned char>(m_state.begin(), m_state.begin() + static_cast<ptrdiff_t>(m_cvSize))
            : std::vector<unsigned char>(m_state.begin() + static_cast<ptrdiff_t>(m_cvSize), m_state.end());
    }

    size_t m_cvSize = 0;
    std::vector<unsigned char> m_state;
};

TEST_P(DamagedRecords, EveryTruncationIsRefused) {
    for (Record r : { Record::Integrator, Record::LinearSolver }) {
        const std::vector<unsigned char> good = record(r);
        for (bool stepped : { false, true }) {
            // One destination serves all the lengths of a record, which works because a refusal
            // leaves it unchanged; readRecord checks this each time.
            std::unique_ptr<Integration> dst = destination(stepped);
            // A linear-solver record goes into a memory whose integrator record was just read.
            if (r == Record::LinearSolver) {
                ASSERT_GT(readRecord(*dst, Record::Integrator, m_state.data(), m_cvSize), 0);
            }
            for (size_t len = 0; len < good.size(); ++len) {
                SCOPED_TRACE(::testing::Message() << (r == Record::Integrator ? "integrator" : "linear solver")
                             << " record cut to " << len << " bytes, stepped " << stepped);
                ASSERT_EQ(readRecord(*dst, r, good.data(), len), CV_STATE_MISMATCH);
            }
            // After all those refusals the full record must still be accepted by the same memory.
            // This also shows that the refusals were due to the length and not to something else
            // in the record.
            EXPECT_EQ(readRecord(*dst, r, good.data(), good.size()), static_cast<int64_t>(good.size()));
        }
    }
}

TEST_P(DamagedRecords, ChangedBytesAreRefusedOrLeaveASteppableMemory) {
    std::mt19937 rng(20240611u);   // fixed seed: the same damage on every run
    for (Record r : { Record::Integrator, Record::LinearSolver }) {
        const std::vector<unsigned char> good = record(r);
        // One bit flipped in every byte, then whole bytes replaced at random places.
        std::vector<std::pair<size_t, unsigned char>> changes;
        // The exclusive-or with a single bit guarantees that the byte really changes, for example
        // 0x32 with bit 2 flipped gives 0x36. The random replacements after it can reach any
        // value, and now and then the old one. For the integrator record this makes 1392 + 300
        // changes.
        for (size_t i = 0; i < good.size(); ++i)
            changes.emplace_back(i, static_cast<unsigned char>(good[i] ^ (1u << (rng() % 8))));
        for (int k = 0; k < 300; ++k)
            changes.emplace_back(rng() % good.size(), static_cast<unsigned char>(rng() & 0xFF));
        for (size_t c = 0; c < changes.size(); ++c) {
            // Alternates by position in the list, so the damage is spread over memories with and
            // without steps. Each change gets a new destination, since an accepted record may
            // leave odd values behind.
            const bool stepped = (c % 2) == 1;
            std::unique_ptr<Integration> dst = destination(stepped);
            if (r == Record::LinearSolver) {
                ASSERT_GT(readRecord(*dst, Record::Integrator, m_state.data(), m_cvSize), 0);
            }
            std::vector<unsigned char> bad = good;
            bad[changes[c].first] = changes[c].second;
            SCOPED_TRACE(::testing::Message() << (r == Record::Integrator ? "integrator" : "linear solver")
                         << " record, byte " << changes[c].first << " set to " << int(changes[c].second));
            // A refusal has already been checked in full inside readRecord, so nothing is left to
            // do for it.
            if (readRecord(*dst, r, bad.data(), bad.size()) < 0)
                continue;
            // Accepted: the values may be wrong, but the memory must be safe to step once the
            // whole state is in (a band module's pivots come with its own record).
            if (r == Record::Integrator) {
                const std::vector<unsigned char> ls = record(Record::LinearSolver);
                ASSERT_GT(readRecord(*dst, Record::LinearSolver, ls.data(), ls.size()), 0);
            }
            // The return codes are not compared with an expected value: wrong numbers may well
            // make CVODE give up. What counts is that the steps run without touching memory out of
            // bounds, which a damaged order, index or pivot could cause.
            double t = 0.0;
            for (int s = 0; s < 3; ++s)
                if (CVode(dst->m_mem, 10.0, dst->m_y, &t, CV_ONE_STEP) < 0)
                    break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, DamagedRecords, ::testing::Values(Solver::Krylov, Solver::Band),
    [](const ::testing::TestParamInfo<Solver> &i) {
        return std::string(i.param == Solver::Krylov ? "Krylov" : "Band"); });

TEST(CVodeRecord, UnusableMemoryIsRefused) {
    EXPECT_EQ(CVodeSerializationSize(nullptr), CV_STATE_MISMATCH);
    SUNContext ctx = nullptr;
    ASSERT_EQ(SUNContext_Create(nullptr, &ctx), 0);
    void *mem = CVodeCreate(CV_BDF, ctx);   // created, never initialised: no vectors
    // Large enough that the Krylov writer at the end would have room, so its refusal does not come
    // from a lack of space.
    std::vector<unsigned char> b(64, 0);
    void *p = b.data();
    EXPECT_EQ(CVodeSerializationSize(mem), CV_STATE_MISMATCH);
    EXPECT_EQ(CVodeSerialize(mem, &p), CV_STATE_MISMATCH);
    EXPECT_EQ(CVodeDeserialize(mem, &p), CV_STATE_MISMATCH);
    // Neither the refused write nor the refused read may move the cursor.
    EXPECT_EQ(p, static_cast<void *>(b.data()));
    // No linear solver was attached to this memory, so there is no bookkeeping to write.
    EXPECT_EQ(CVSpilsSerialize(mem, &p), CV_STATE_MISMATCH);
    CVodeFree(&mem);
    SUNContext_Free(&ctx);
}

}  // namespace
