/*  Byte serialization of CVODE's integrator memory and of its band and Krylov linear-solver
    records, working on the library's private records directly.

    Each record is walked by one routine that runs in one of four modes: write, read, size, and
    check. Reading is always done as a check pass over the bytes (decoding, comparing against the
    memory, testing every length and index, never touching the memory) followed, only when the
    check passed, by the read pass that copies. Since all walks share one routine, writing,
    reading and sizing cannot drift apart.
*/

#include "CVStateSerialization.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "CVLsMemory.h"

#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunnonlinsol/sunnonlinsol_newton.h>

namespace {

// Tolerance kinds (private to cvode.c): scalar, vector; 3 (CV_WF, the error-weight function)
// stores no absolute tolerance. Iteration kinds of the byte form: Newton 2, functional 1.
const int CV_SS = 1;
const int CV_SV = 2;
const int ITER_NEWTON = 2;
const int ITER_FUNCTIONAL = 1;

const int K_ADAMS = 13;  // number of history vectors stored for the Adams method
const int K_BDF = 6;     // ... and for BDF

enum Mode { WRITE = 0, READ = 1, SIZE = 2, CHECK = 3 };

/*! Cursor over the caller's buffer, counting the bytes of every item. In CHECK mode values are
    decoded from the buffer without touching the memory; a failed test or an item that would run
    past 'available' marks the walk as failed, after which every item is a no-op. */
class Cursor {
public:
    Cursor(Mode mode, unsigned char *p, int64_t available) :
        m_mode(mode), m_p(p), m_available(available)
    {}

    Mode mode() const { return m_mode; }
    bool ok() const { return m_ok; }
    /*! After a failed CHECK walk: the name of the first item that did not fit, or null. */
    const char *failedField() const { return m_field; }
    int64_t count() const { return m_count; }
    unsigned char *pos() const { return m_p; }

    /*! In CHECK mode: a false condition fails the walk; the first failure names its item
        (`field`, may be null). Other modes ignore it. */
    void require(bool cond, const char *field = nullptr) {
        if (m_mode == CHECK && !cond) {
            if (m_ok)
                m_field = field;
            m_ok = false;
        }
    }

    // --- raw primitives -------------------------------------------------------------

    void put(const void *src, size_t n) {
        std::memcpy(m_p, src, n);
        m_p += n;
        m_count += static_cast<int64_t>(n);
    }
    void putZeros(size_t n) {
        std::memset(m_p, 0, n);
        m_p += n;
        m_count += static_cast<int64_t>(n);
    }
    void get(void *dst, size_t n) {
        std::memcpy(dst, m_p, n);
        m_p += n;
        m_count += static_cast<int64_t>(n);
    }
    void skip(int64_t n) {
        if (m_p != nullptr)
            m_p += n;
        m_count += n;
    }
    /*! CHECK mode: are n more bytes available? Fails the walk if not. */
    bool have(int64_t n) {
        if (!m_ok)
            return false;
        if (m_available >= 0 && n > m_available - m_count) {
            m_field = "record length";
            m_ok = false;
            return false;
        }
        return true;
    }

    // --- items ----------------------------------------------------------------------

    /*! Integer field of any width stored as i32. Returns the value in effect: the decoded one in
        CHECK mode, else the field's (after assignment in READ mode). */
    template <typename T>
    T i32(T &field) {
        switch (m_mode) {
            case WRITE: { int32_t v = static_cast<int32_t>(field); put(&v, 4); return field; }
            case READ:  { int32_t v; get(&v, 4); field = static_cast<T>(v); return field; }
            case SIZE:  skip(4); return field;
            case CHECK: {
                if (!have(4)) return field;
                int32_t v; get(&v, 4);
                return static_cast<T>(v);
            }
        }
        return field;
    }

    /*! Boolean-like integer field: CHECK requires 0 or 1. */
    template <typename T>
    void flag(T &field, const char *name = nullptr) {
        T v = i32(field);
        require(v == 0 || v == 1, name);
    }

    /*! Configuration integer: written, compared with the memory's value, never overwritten. */
    template <typename T>
    void settingInt(const T &field, const char *name = nullptr) {
        int32_t mine = static_cast<int32_t>(field);
        switch (m_mode) {
            case WRITE: put(&mine, 4); return;
            case READ:
            case SIZE:  skip(4); return;
            case CHECK: {
                if (!have(4)) return;
                int32_t v; get(&v, 4);
                require(v == mine, name);
                return;
            }
        }
    }

    /*! A value that has no field of its own here (an int32_t or a double): written, skipped on
        reading. */
    template <typename V>
    void writeOnly(V value) {
        const int64_t n = static_cast<int64_t>(sizeof(V));
        if (m_mode == WRITE)
            put(&value, sizeof(V));
        else if (m_mode != CHECK || have(n))
            skip(n);
    }

    double f64(double &field) {
        switch (m_mode) {
            case WRITE: put(&field, 8); return field;
            case READ:  get(&field, 8); return field;
            case SIZE:  skip(8); return field;
            case CHECK: {
                if (!have(8)) return field;
                double v; get(&v, 8);
                return v;
            }
        }
        return field;
    }

    /*! Configuration double: compared bit for bit, never overwritten. */
    void settingDouble(const double &field, const char *name = nullptr) {
        switch (m_mode) {
            case WRITE: put(&field, 8); return;
            case READ:
            case SIZE:  skip(8); return;
            case CHECK: {
                if (!have(8)) return;
                double v; get(&v, 8);
                require(std::memcmp(&v, &field, 8) == 0, name);
                return;
            }
        }
    }

    /*! Block of 'len' doubles preceded by its length as i64 (vector item and matrix data item).
        'data' may be null for storage the memory does not hold: zeros are then written and the
        values are skipped on reading. The stored length must equal 'len'. A 'setting' block (a
        configuration vector) is compared bit for bit with 'data' and never overwritten. */
    void block(double *data, int64_t len, const char *name = nullptr, bool setting = false) {
        switch (m_mode) {
            case WRITE:
                put(&len, 8);
                if (data != nullptr) put(data, static_cast<size_t>(len) * 8);
                else                 putZeros(static_cast<size_t>(len) * 8);
                return;
            case READ:
                skip(8);
                if (data != nullptr && !setting) get(data, static_cast<size_t>(len) * 8);
                else                             skip(len * 8);
                return;
            case SIZE:
                skip(8 + 8 * len);
                return;
            case CHECK: {
                if (!have(8)) return;
                int64_t stored; get(&stored, 8);
                require(stored == len, name);
                if (!m_ok || !have(8 * len))
                    return;
                if (setting)
                    require(data != nullptr && std::memcmp(m_p, data, static_cast<size_t>(len) * 8) == 0, name);
                skip(8 * len);
                return;
            }
        }
    }

private:
    Mode            m_mode;
    unsigned char  *m_p;
    int64_t         m_available;   // -1: unlimited
    int64_t         m_count = 0;
    bool            m_ok = true;
    const char     *m_field = nullptr;
};

bool isSerial(N_Vector v) {
    return v != nullptr && N_VGetVectorID(v) == SUNDIALS_NVEC_SERIAL;
}

/*! Data pointer of a serial vector (null for one of length 0), or null. */
double *vectorData(N_Vector v) {
    return isSerial(v) ? NV_DATA_S(v) : nullptr;
}

/*! Length of a serial vector, 'fallback' for a missing one. */
int64_t vectorLength(N_Vector v, int64_t fallback) {
    return isSerial(v) ? static_cast<int64_t>(NV_LENGTH_S(v)) : fallback;
}

/*! Vector item. A vector the memory does not hold (a history slot above the allocated order)
    is written as zeros of the problem length and skipped on reading. */
void vectorItem(Cursor &c, N_Vector v, int64_t n, const char *name) {
    if (v != nullptr && !isSerial(v)) {
        // not a serial vector: cannot be stored or restored
        c.require(false, name);
        c.block(nullptr, n);
        return;
    }
    c.block(vectorData(v), vectorLength(v, n), name);
}

bool isNewton(SUNNonlinearSolver nls) {
    return nls != nullptr && nls->ops != nullptr && nls->ops->solve == SUNNonlinSolSolve_Newton;
}

/*! The values of the integrator record that decide what happens after a check pass, and (check
    pass only) where the Nordsieck vectors' data lie in the buffer. */
struct RecordKeys {
    long int nst = 0;
    double tn = 0;
    double h = 0;
    int q = 0;
    const unsigned char *zn[L_MAX] = {};
};

/*! Walks the integrator record after the magic and version. */
void walkMem(Cursor &c, CVodeMem cv, RecordKeys &keys) {
    const int64_t n = vectorLength(cv->cv_zn[0], 0);

    c.settingDouble(cv->cv_uround, "uround");                                          // 3
    c.settingInt(cv->cv_lmm, "lmm");                                                // 4
    const int K = (cv->cv_lmm == CV_ADAMS) ? K_ADAMS : K_BDF;
    const bool newton = isNewton(cv->NLS);
    {
        int iter = newton ? ITER_NEWTON : ITER_FUNCTIONAL;
        int stored = c.i32(iter);   // never assigned to the memory: 'iter' is a local
        c.require(stored == ITER_NEWTON && newton, "iter");
    }
    c.settingInt(cv->cv_itol, "itol");
    // The tolerances are the integrator's own settings, compared like the other settings: a
    // record with other tolerances would continue with an error control nobody asked for.
    c.settingDouble(cv->cv_reltol, "reltol");                                   // 5
    if (cv->cv_itol == CV_SS) {                                                 // 6
        c.settingDouble(cv->cv_Sabstol, "abstol");
    }
    else if (cv->cv_itol == CV_SV) {
        c.require(isSerial(cv->cv_Vabstol) && vectorLength(cv->cv_Vabstol, 0) == n, "abstol");
        if (!c.ok()) return;
        c.block(vectorData(cv->cv_Vabstol), n, "abstol", true);
    }
    static const char *const ZN_NAMES[L_MAX] = { "zn[0]", "zn[1]", "zn[2]", "zn[3]", "zn[4]", "zn[5]", "zn[6]",
                                                 "zn[7]", "zn[8]", "zn[9]", "zn[10]", "zn[11]", "zn[12]" };
    for (int j = 0; j < K; ++j) {                                               // 7
        if (c.mode() == CHECK && c.pos() != nullptr)
            keys.zn[j] = c.pos() + 8;
        vectorItem(c, cv->cv_zn[j], n, ZN_NAMES[j]);
    }
    vectorItem(c, cv->cv_ewt, n, "ewt");                                        // 8
    vectorItem(c, cv->cv_acor, n, "acor");
    vectorItem(c, cv->cv_tempv, n, "tempv");
    vectorItem(c, cv->cv_ftemp, n, "ftemp");
    c.flag(cv->cv_tstopset, "tstopset");                                        // 9
    c.f64(cv->cv_tstop);                                                        // 10
    const int q = c.i32(cv->cv_q);                                              // 11
    const int qprime = c.i32(cv->cv_qprime);
    const int nextQ = c.i32(cv->cv_next_q);
    const int qwait = c.i32(cv->cv_qwait);
    const int L = c.i32(cv->cv_L);
    c.f64(cv->cv_hin);                                                          // 12
    const double h = c.f64(cv->cv_h);
    const double hprime = c.f64(cv->cv_hprime);
    const double nextH = c.f64(cv->cv_next_h);
    const double eta = c.f64(cv->cv_eta);
    const double hscale = c.f64(cv->cv_hscale);
    const double tn = c.f64(cv->cv_tn);
    const double tretlast = c.f64(cv->cv_tretlast);
    // Times and step sizes are finite numbers in every state CVODE leaves behind.
    {
        const double values[] = { h, hprime, nextH, eta, hscale, tn, tretlast };
        const char *const names[] = { "h", "hprime", "next_h", "eta", "hscale", "tn", "tretlast" };
        for (int i = 0; i < 7; ++i)
            c.require(std::isfinite(values[i]), names[i]);
    }
    for (int j = 0; j <= K; ++j)                                                // 13
        c.f64(cv->cv_tau[j]);
    for (int j = 0; j <= NUM_TESTS; ++j)                                        // 14
        c.f64(cv->cv_tq[j]);
    for (int j = 0; j < K; ++j)                                                 // 15
        c.f64(cv->cv_l[j]);
    c.f64(cv->cv_rl1);                                                          // 16
    c.f64(cv->cv_gamma);
    c.f64(cv->cv_gammap);
    c.f64(cv->cv_gamrat);
    c.f64(cv->cv_crate);
    c.f64(cv->cv_acnrm);
    c.f64(cv->cv_nlscoef);
    // The Newton solver keeps the iteration count and limit: its current iteration is restored
    // (a statistic only, reset at every solve; restoring it keeps a re-written record identical),
    // its limit is a setting and is not.
    SUNNonlinearSolverContent_Newton nc =
        newton ? static_cast<SUNNonlinearSolverContent_Newton>(cv->NLS->content) : nullptr;
    if (nc != nullptr) {                                                        // 17
        const int curIter = c.i32(nc->curiter);
        c.require(curIter >= 0 && curIter <= nc->maxiters, "curiter");
    }
    else
        c.writeOnly(int32_t(0));
    c.settingInt(cv->cv_qmax, "qmax");
    c.settingInt(cv->cv_mxstep, "mxstep");
    c.writeOnly(static_cast<int32_t>(nc != nullptr ? nc->maxiters : 0));
    c.settingInt(cv->cv_mxhnil, "mxhnil");
    c.settingInt(cv->cv_maxnef, "maxnef");
    c.settingInt(cv->cv_maxncf, "maxncf");
    c.settingDouble(cv->cv_hmin, "hmin");                                              // 18
    c.settingDouble(cv->cv_hmax_inv, "hmax_inv");
    c.f64(cv->cv_etamax);
    // The counters: CVODE only counts up from 0, and the steps since the last set-up, since the
    // last stability test and the order reductions cannot outnumber the steps.
    const long int nst = c.i32(cv->cv_nst);                                     // 19
    auto counter = [&c](auto &field, const char *name) { c.require(c.i32(field) >= 0, name); };
    counter(cv->cv_nfe, "nfe");
    counter(cv->cv_ncfn, "ncfn");
    counter(cv->cv_netf, "netf");
    counter(cv->cv_nni, "nni");
    counter(cv->cv_nsetups, "nsetups");
    counter(cv->cv_nhnil, "nhnil");
    c.f64(cv->cv_etaqm1);                                                       // 20
    c.f64(cv->cv_etaq);
    c.f64(cv->cv_etaqp1);
    c.settingInt(cv->cv_lrw1, "lrw1");                                              // 21
    c.settingInt(cv->cv_liw1, "liw1");
    c.settingInt(cv->cv_lrw, "lrw");
    c.settingInt(cv->cv_liw, "liw");
    const int qu = c.i32(cv->cv_qu);                                            // 22
    const long int nstlp = c.i32(cv->cv_nstlp);
    c.f64(cv->cv_h0u);                                                          // 23
    c.f64(cv->cv_hu);
    c.f64(cv->cv_saved_tq5);
    c.flag(cv->cv_jcur, "jcur");                                                // 24
    c.f64(cv->cv_tolsf);                                                        // 25
    c.settingInt(cv->cv_qmax_alloc, "qmax_alloc");                                  // 26
    const int indxAcor = c.i32(cv->cv_indx_acor);
    c.writeOnly(int32_t(cv->cv_lsetup != nullptr ? 1 : 0));
    c.settingInt(cv->cv_sldeton, "sldeton");
    for (int i = 0; i < 4; ++i)                                                 // 27
        c.f64(cv->cv_ssdat[i][0]);
    const int nscon = c.i32(cv->cv_nscon);                                      // 28
    const long int nor = c.i32(cv->cv_nor);
    c.settingInt(cv->cv_nrtfn, "nrtfn");                                            // 29
    const int R = cv->cv_nrtfn;
    if (R > 0)
        c.require(cv->cv_iroots != nullptr && cv->cv_rootdir != nullptr && cv->cv_glo != nullptr &&
                  cv->cv_ghi != nullptr && cv->cv_grout != nullptr, "nrtfn");
    if (!c.ok()) return;
    // Root-finding block twice; the first copy without the direction array.       // 30, 31
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < R; ++i)
            c.i32(cv->cv_iroots[i]);
        if (copy == 1)
            for (int i = 0; i < R; ++i)
                c.i32(cv->cv_rootdir[i]);
        c.f64(cv->cv_tlo);
        c.f64(cv->cv_thi);
        c.f64(cv->cv_trout);
        for (int i = 0; i < R; ++i) c.f64(cv->cv_glo[i]);
        for (int i = 0; i < R; ++i) c.f64(cv->cv_ghi[i]);
        for (int i = 0; i < R; ++i) c.f64(cv->cv_grout[i]);
        c.f64(cv->cv_toutc);
        c.f64(cv->cv_ttol);
        const int taskc = c.i32(cv->cv_taskc);
        c.require(taskc == 0 || taskc == CV_NORMAL || taskc == CV_ONE_STEP, "taskc");
        c.flag(cv->cv_irfnd, "irfnd");
        counter(cv->cv_nge, "nge");
    }
    c.require(c.i32(cv->cv_mxgnull) >= 0, "mxgnull");                          // 32

    // Order and index data that the next step uses to address history vectors and arrays. The
    // integers are compared without arithmetic on them, or in 64 bits, so that no value of the
    // record can overflow here.
    const int qmax = cv->cv_qmax;
    const int qmaxAlloc = cv->cv_qmax_alloc;
    c.require(qmax >= 1 && qmax <= qmaxAlloc && qmaxAlloc < L_MAX, "qmax");
    c.require(q >= 1 && q <= qmax, "q");
    c.require(static_cast<int64_t>(L) == static_cast<int64_t>(q) + 1, "L");
    // 0 before the first step, else the order of the step just taken or planned
    c.require(nextQ >= 0 && nextQ <= qmax, "next_q");
    // the steps to wait before the next order change: L after a change, LONG_WAIT after a
    // restart at order 1, counted down to 0
    c.require(qwait >= 0 && qwait <= (L_MAX > LONG_WAIT ? L_MAX : LONG_WAIT), "qwait");
    c.require(nst >= 0, "nst");
    c.require(nstlp >= 0 && nstlp <= nst, "nstlp");
    c.require(nscon >= 0 && nscon <= nst, "nscon");
    c.require(nor >= 0 && nor <= nst, "nor");
    if (nst > 0) {
        // The order planned for the next step; after a failed call it may lie several orders
        // above the current one (error-test failures lower q, not the plan), which CVODE takes.
        c.require(qprime >= 1 && qprime <= qmax, "qprime");
        // Once stepping, the current, next and scaling step sizes are non-zero and point the same
        // way: a zero step would never advance the time, a reversed one would run backwards.
        c.require(h != 0.0 && hprime != 0.0 && hscale != 0.0 &&
                  (h > 0.0) == (hprime > 0.0) && (h > 0.0) == (hscale > 0.0), "h");
    }
    else
        c.require(qprime >= 0 && qprime <= qmax, "qprime");
    c.require(qu >= 0 && qu <= qmaxAlloc, "qu");
    c.require(indxAcor >= 0 && indxAcor <= qmaxAlloc && cv->cv_zn[indxAcor] != nullptr, "indx_acor");
    keys.nst = nst;
    keys.tn = tn;
    keys.h = h;
    keys.q = q;
}

/*! The time the integrator component stored next to the record, and the earliest time the
    integration may have reached; 'check' false when there is nothing to compare. */
struct TimeCheck {
    bool   check = false;
    double tIntegrator = 0;
    double tStart = 0;
};

/*! CVODE's current time must be a time of this integration: not before its start, and the time
    its owner reached up to CVODE's own round-off (a stop-time return hands out the stop time,
    which may differ from tn by that much). Stepping from a time far from the owner's would run
    the next communication interval from somewhere else, perhaps practically forever. */
bool recordTimeFits(const RecordKeys &keys, const TimeCheck &times) {
    if (!times.check)
        return true;
    const double roundoff = 100.0 * std::numeric_limits<double>::epsilon() * (std::fabs(keys.tn) + std::fabs(keys.h));
    return std::isfinite(keys.tn) && std::isfinite(times.tIntegrator) && keys.tn >= times.tStart
           && std::fabs(keys.tn - times.tIntegrator) <= roundoff;
}

/*! The solution vector its owner stored next to the record; 'y' null when there is none. */
struct SolutionCheck {
    const double *y = nullptr;
    int64_t n = 0;
};

/*! The owner's solution must be CVODE's own at the owner's time: the Nordsieck array of the
    record interpolated to tIntegrator as CVodeGetDky does it, sum over j <= q of s^j zn[j] with
    s = (t - tn)/h, which is zn[0] itself when t is tn. Only round-off may separate the two: a
    solution that differs would be continued from a history that is not its own. */
bool solutionFits(const RecordKeys &keys, const TimeCheck &times, const SolutionCheck &sol, int64_t n) {
    if (sol.y == nullptr)
        return true;
    if (sol.n != n || keys.q < 1 || keys.q >= L_MAX)
        return false;
    double s = 0;
    if (times.check && keys.h != 0.0 && times.tIntegrator != keys.tn)
        s = (times.tIntegrator - keys.tn) / keys.h;
    for (int64_t i = 0; i < n; ++i) {
        double value = 0, magnitude = 0, sj = 1;
        for (int j = 0; j <= keys.q; ++j) {
            double z;
            std::memcpy(&z, keys.zn[j] + 8 * i, 8);
            value += sj * z;
            magnitude += std::fabs(sj * z);
            sj *= s;
        }
        const double tol = 1000.0 * std::numeric_limits<double>::epsilon() * magnitude;
        if (!(std::fabs(sol.y[i] - value) <= tol))
            return false;
    }
    return true;
}

/*! Runs the first-call set-up of CVode that a restored memory (nst > 0) would skip. */
int firstCallSetup(CVodeMem cv) {
    if (cv->cv_user_efun) cv->cv_e_data = cv->cv_user_data;
    else                  cv->cv_e_data = cv;
    if (cv->cv_linit != nullptr && cv->cv_linit(cv) != 0)
        return CV_STATE_MISMATCH;
    if (cvNlsInit(cv) != CV_SUCCESS)
        return CV_STATE_MISMATCH;
    return 0;
}

unsigned char *cursorBytes(void **dataPtr) {
    return static_cast<unsigned char *>(*dataPtr);
}

bool usableMem(CVodeMem cv) {
    return cv != nullptr && cv->cv_MallocDone && isSerial(cv->cv_zn[0]);
}

int64_t readMem(CVodeMem cv, void **dataPtr, int64_t available, const TimeCheck &times = TimeCheck(),
                const SolutionCheck &sol = SolutionCheck(), const char **field = nullptr) {
    const char *unused = nullptr;
    const char *&failed = (field != nullptr) ? *field : unused;
    failed = nullptr;
    if (!usableMem(cv) || dataPtr == nullptr || *dataPtr == nullptr)
        return CV_STATE_MISMATCH;
    if (available >= 0 && available < 8) {
        failed = "record length";
        return CV_STATE_MISMATCH;
    }
    unsigned char *start = cursorBytes(dataPtr);
    uint32_t magic, version;
    std::memcpy(&magic, start, 4);
    std::memcpy(&version, start + 4, 4);
    if (magic != CV_STATE_MAGIC) {
        *dataPtr = start + 8;
        return CV_STATE_WRONG_MAGIC;
    }
    if (version != CV_STATE_VERSION) {
        *dataPtr = start + 8;
        return CV_STATE_WRONG_VERSION;
    }
    RecordKeys keys;
    Cursor check(CHECK, start + 8, available >= 0 ? available - 8 : -1);
    walkMem(check, cv, keys);
    if (!check.ok()) {
        failed = check.failedField();
        return CV_STATE_MISMATCH;
    }
    if (!recordTimeFits(keys, times)) {
        failed = "tn";
        return CV_STATE_MISMATCH;
    }
    if (!solutionFits(keys, times, sol, vectorLength(cv->cv_zn[0], 0))) {
        failed = "zn[0]";
        return CV_STATE_MISMATCH;
    }

    if (cv->cv_nst == 0 && keys.nst > 0) {
        if (firstCallSetup(cv) != 0)
            return CV_STATE_MISMATCH;
    }
    Cursor read(READ, start + 8, -1);
    walkMem(read, cv, keys);
    if (isNewton(cv->NLS))
        static_cast<SUNNonlinearSolverContent_Newton>(cv->NLS->content)->jcur = cv->cv_jcur;
    // The error-weight routines test for zero absolute tolerances through this flag, which the
    // tolerance setters derive from the values just restored.
    if (cv->cv_itol == CV_SS)
        cv->cv_atolmin0 = (cv->cv_Sabstol == 0.0);
    else if (cv->cv_itol == CV_SV)
        cv->cv_atolmin0 = (N_VMin(cv->cv_Vabstol) == 0.0);
    *dataPtr = read.pos();
    return 8 + read.count();
}

int64_t writeMem(CVodeMem cv, void **dataPtr) {
    if (!usableMem(cv) || dataPtr == nullptr || *dataPtr == nullptr)
        return CV_STATE_MISMATCH;
    unsigned char *start = cursorBytes(dataPtr);
    uint32_t head[2] = { CV_STATE_MAGIC, CV_STATE_VERSION };
    std::memcpy(start, head, 8);
    RecordKeys keys;
    Cursor write(WRITE, start + 8, -1);
    walkMem(write, cv, keys);
    *dataPtr = write.pos();
    return 8 + write.count();
}

int64_t sizeMem(CVodeMem cv) {
    if (!usableMem(cv))
        return CV_STATE_MISMATCH;
    RecordKeys keys;
    Cursor size(SIZE, nullptr, -1);
    walkMem(size, cv, keys);
    return 8 + size.count();
}

// --- linear-solver records -------------------------------------------------------------

/*! The band module: band matrix, band linear solver, and a saved Jacobian that, when present,
    is a band matrix too. */
bool isBandModule(CVLsMem ls) {
    if (ls == nullptr || ls->A == nullptr || ls->LS == nullptr)
        return false;
    if (SUNMatGetID(ls->A) != SUNMATRIX_BAND || SUNLinSolGetID(ls->LS) != SUNLINEARSOLVER_BAND)
        return false;
    if (ls->savedJ != nullptr && SUNMatGetID(ls->savedJ) != SUNMATRIX_BAND)
        return false;
    SUNLinearSolverContent_Band content = static_cast<SUNLinearSolverContent_Band>(ls->LS->content);
    return content != nullptr && content->pivots != nullptr && content->N == SM_COLUMNS_B(ls->A) &&
           SM_ROWS_B(ls->A) == SM_COLUMNS_B(ls->A);
}

void walkDls(Cursor &c, CVLsMem ls) {
    SUNMatrix A = ls->A;
    const sunindextype n = SM_COLUMNS_B(A);
    const sunindextype ml = SM_LBAND_B(A);
    c.settingInt(n);                                                                // 1
    c.settingInt(ml);
    c.settingInt(SM_UBAND_B(A));
    c.settingInt(SM_SUBAND_B(A));
    c.settingInt(ls->jacDQ);
    c.block(SM_DATA_B(A), static_cast<int64_t>(SM_LDATA_B(A)));                 // 2
    // The saved Jacobian is allocated at the first integrator call unless the module's owner
    // cloned it at attach time; before that its data block is stored as zeros of A's size.
    if (ls->savedJ != nullptr)                                                  // 3
        c.block(SM_DATA_B(ls->savedJ), static_cast<int64_t>(SM_LDATA_B(ls->savedJ)));
    else
        c.block(nullptr, static_cast<int64_t>(SM_LDATA_B(A)));
    if (n > 0) {
        sunindextype *pivots = static_cast<SUNLinearSolverContent_Band>(ls->LS->content)->pivots;
        // A valid band LU pivot of column k lies in rows k .. min(n-1, k+ml). Before the first
        // factorization the array holds no pivots at all; such entries are stored as k.
        auto safePivot = [&](sunindextype k) -> sunindextype {
            const sunindextype last = (k + ml < n - 1) ? k + ml : n - 1;
            const sunindextype p = pivots[k];
            return (p >= k && p <= last) ? p : k;
        };
        for (sunindextype k = 0; k < n; ++k)                                    // 4 (filler)
            c.writeOnly(static_cast<int32_t>(safePivot(k)));
        for (sunindextype k = 0; k < n; ++k) {                                  // 5
            sunindextype p = safePivot(k);
            if (c.mode() == WRITE || c.mode() == SIZE) {
                c.i32(p);
            }
            else if (c.mode() == CHECK) {
                const sunindextype last = (k + ml < n - 1) ? k + ml : n - 1;
                sunindextype v = c.i32(p);
                c.require(v >= k && v <= last);
            }
            else {
                c.i32(pivots[k]);
            }
        }
    }
    // counters, from 0 up
    c.require(c.i32(ls->nstlj) >= 0, "nstlj");                                   // 6
    c.require(c.i32(ls->nje) >= 0, "nje");
    c.require(c.i32(ls->nfeDQ) >= 0, "nfeDQ");
    c.i32(ls->last_flag);
}

void walkSpils(Cursor &c, CVodeMem cv, CVLsMem ls) {
    c.settingDouble(ls->nrmfac);                                                       // 1
    c.settingDouble(ls->eplifac);
    const double deltar = ls->eplifac * cv->cv_tq[4];
    c.writeOnly(deltar);
    c.writeOnly(deltar * ls->nrmfac);
    // counters, from 0 up
    c.require(c.i32(ls->nstlj) >= 0, "nstlj");                                   // 2
    c.require(c.i32(ls->npe) >= 0, "npe");
    c.require(c.i32(ls->nli) >= 0, "nli");
    c.require(c.i32(ls->nps) >= 0, "nps");
    c.require(c.i32(ls->ncfl) >= 0, "ncfl");
    c.require(c.i32(ls->njtimes) >= 0, "njtimes");
    c.require(c.i32(ls->nfeDQ) >= 0, "nfeDQ");
    c.i32(ls->last_flag);                                                       // 3
}

bool isKrylovModule(CVLsMem ls) {
    return ls != nullptr && ls->iterative && ls->LS != nullptr;
}

int64_t readDls(void *cvode_mem, void **dataPtr, int64_t available) {
    CVLsMem ls = CVLsMemOf(cvode_mem);
    if (!isBandModule(ls) || dataPtr == nullptr || *dataPtr == nullptr)
        return CV_STATE_MISMATCH;
    Cursor check(CHECK, cursorBytes(dataPtr), available);
    walkDls(check, ls);
    if (!check.ok())
        return CV_STATE_MISMATCH;
    Cursor read(READ, cursorBytes(dataPtr), -1);
    walkDls(read, ls);
    *dataPtr = read.pos();
    return read.count();
}

int64_t readSpils(void *cvode_mem, void **dataPtr, int64_t available) {
    CVLsMem ls = CVLsMemOf(cvode_mem);
    if (!isKrylovModule(ls) || dataPtr == nullptr || *dataPtr == nullptr)
        return CV_STATE_MISMATCH;
    CVodeMem cv = static_cast<CVodeMem>(cvode_mem);
    Cursor check(CHECK, cursorBytes(dataPtr), available);
    walkSpils(check, cv, ls);
    if (!check.ok())
        return CV_STATE_MISMATCH;
    Cursor read(READ, cursorBytes(dataPtr), -1);
    walkSpils(read, cv, ls);
    *dataPtr = read.pos();
    return read.count();
}

/*! Data block and its length of a dense or band matrix; false for other kinds. */
bool matrixBlock(SUNMatrix A, double *&data, int64_t &ldata) {
    if (A == nullptr)
        return false;
    if (SUNMatGetID(A) == SUNMATRIX_BAND) {
        data = SM_DATA_B(A);
        ldata = static_cast<int64_t>(SM_LDATA_B(A));
        return true;
    }
    if (SUNMatGetID(A) == SUNMATRIX_DENSE) {
        data = SM_DATA_D(A);
        ldata = static_cast<int64_t>(SM_LDATA_D(A));
        return true;
    }
    return false;
}

} // namespace

extern "C" {

int64_t cvSerializeMem(int mode, void *cvode_mem, void **dataPtr) {
    CVodeMem cv = static_cast<CVodeMem>(cvode_mem);
    switch (mode) {
        case CV_STATE_MODE_WRITE: return writeMem(cv, dataPtr);
        case CV_STATE_MODE_READ:  return readMem(cv, dataPtr, -1);
        case CV_STATE_MODE_SIZE:  return sizeMem(cv);
        default:                  return CV_STATE_MISMATCH;
    }
}

int64_t CVodeSerialize(void *cvode_mem, void **dataPtr) {
    return cvSerializeMem(CV_STATE_MODE_WRITE, cvode_mem, dataPtr);
}

int64_t CVodeDeserialize(void *cvode_mem, void **dataPtr) {
    return cvSerializeMem(CV_STATE_MODE_READ, cvode_mem, dataPtr);
}

int64_t CVodeDeserializeLimited(void *cvode_mem, void **dataPtr, int64_t available) {
    if (available < 0)
        return CV_STATE_MISMATCH;
    return readMem(static_cast<CVodeMem>(cvode_mem), dataPtr, available);
}

int64_t CVodeDeserializeAtTime(void *cvode_mem, void **dataPtr, int64_t available, double tIntegrator,
                               double tStart)
{
    return CVodeDeserializeChecked(cvode_mem, dataPtr, available, tIntegrator, tStart, nullptr, 0, nullptr);
}

int64_t CVodeDeserializeChecked(void *cvode_mem, void **dataPtr, int64_t available, double tIntegrator,
                                double tStart, const double *y, int64_t n, const char **field)
{
    if (field != nullptr)
        *field = nullptr;
    if (available < 0)
        return CV_STATE_MISMATCH;
    TimeCheck times;
    times.check = true;
    times.tIntegrator = tIntegrator;
    times.tStart = tStart;
    SolutionCheck sol;
    sol.y = y;
    sol.n = n;
    return readMem(static_cast<CVodeMem>(cvode_mem), dataPtr, available, times, sol, field);
}

int64_t CVodeSerializationSize(void *cvode_mem) {
    return cvSerializeMem(CV_STATE_MODE_SIZE, cvode_mem, nullptr);
}

int CVodeClearUnwrittenVectors(void *cvode_mem) {
    CVodeMem cv = static_cast<CVodeMem>(cvode_mem);
    if (!usableMem(cv))
        return CV_STATE_MISMATCH;
    // CVodeInit clones these from the initial state without writing them; CVODE writes each
    // before it reads it, but the record stores them all
    for (int j = 1; j <= cv->cv_qmax_alloc && j < L_MAX; ++j)
        if (cv->cv_zn[j] != nullptr)
            N_VConst(0.0, cv->cv_zn[j]);
    for (N_Vector v : { cv->cv_ewt, cv->cv_acor, cv->cv_tempv, cv->cv_ftemp })
        if (v != nullptr)
            N_VConst(0.0, v);
    return 0;
}

void N_VSerialize(void **dataPtr, N_Vector v) {
    double *data = vectorData(v);
    if (dataPtr == nullptr || *dataPtr == nullptr || !isSerial(v))
        return;
    Cursor c(WRITE, cursorBytes(dataPtr), -1);
    c.block(data, vectorLength(v, 0));
    *dataPtr = c.pos();
}

int N_VDeserialize(void **dataPtr, N_Vector v) {
    double *data = vectorData(v);
    if (dataPtr == nullptr || *dataPtr == nullptr || !isSerial(v))
        return CV_STATE_MISMATCH;
    Cursor check(CHECK, cursorBytes(dataPtr), -1);
    check.block(data, vectorLength(v, 0));
    if (!check.ok())
        return CV_STATE_MISMATCH;
    Cursor c(READ, cursorBytes(dataPtr), -1);
    c.block(data, vectorLength(v, 0));
    *dataPtr = c.pos();
    return 0;
}

void DlsMatSerialize(void **dataPtr, SUNMatrix A) {
    double *data = nullptr;
    int64_t ldata = 0;
    if (dataPtr == nullptr || *dataPtr == nullptr || !matrixBlock(A, data, ldata))
        return;
    Cursor c(WRITE, cursorBytes(dataPtr), -1);
    c.block(data, ldata);
    *dataPtr = c.pos();
}

int DlsMatDeserialize(void **dataPtr, SUNMatrix A) {
    double *data = nullptr;
    int64_t ldata = 0;
    if (dataPtr == nullptr || *dataPtr == nullptr || !matrixBlock(A, data, ldata))
        return CV_STATE_MISMATCH;
    Cursor check(CHECK, cursorBytes(dataPtr), -1);
    check.block(data, ldata);
    if (!check.ok())
        return CV_STATE_MISMATCH;
    Cursor c(READ, cursorBytes(dataPtr), -1);
    c.block(data, ldata);
    *dataPtr = c.pos();
    return 0;
}

int64_t DlsMatSerializationSize(SUNMatrix A) {
    double *data = nullptr;
    int64_t ldata = 0;
    if (!matrixBlock(A, data, ldata))
        return CV_STATE_MISMATCH;
    return 8 + 8 * ldata;
}

int64_t CVDlsSerialize(void *cvode_mem, void **dataPtr) {
    CVLsMem ls = CVLsMemOf(cvode_mem);
    if (!isBandModule(ls) || dataPtr == nullptr || *dataPtr == nullptr)
        return CV_STATE_MISMATCH;
    Cursor c(WRITE, cursorBytes(dataPtr), -1);
    walkDls(c, ls);
    *dataPtr = c.pos();
    return c.count();
}

int64_t CVDlsDeserialize(void *cvode_mem, void **dataPtr) {
    return readDls(cvode_mem, dataPtr, -1);
}

int64_t CVDlsDeserializeLimited(void *cvode_mem, void **dataPtr, int64_t available) {
    if (available < 0)
        return CV_STATE_MISMATCH;
    return readDls(cvode_mem, dataPtr, available);
}

int64_t CVDlsSerializationSize(void *cvode_mem) {
    CVLsMem ls = CVLsMemOf(cvode_mem);
    if (!isBandModule(ls))
        return CV_STATE_MISMATCH;
    Cursor c(SIZE, nullptr, -1);
    walkDls(c, ls);
    return c.count();
}

int64_t CVSpilsSerialize(void *cvode_mem, void **dataPtr) {
    CVLsMem ls = CVLsMemOf(cvode_mem);
    if (!isKrylovModule(ls) || dataPtr == nullptr || *dataPtr == nullptr)
        return CV_STATE_MISMATCH;
    Cursor c(WRITE, cursorBytes(dataPtr), -1);
    walkSpils(c, static_cast<CVodeMem>(cvode_mem), ls);
    *dataPtr = c.pos();
    return c.count();
}

int64_t CVSpilsDeserialize(void *cvode_mem, void **dataPtr) {
    return readSpils(cvode_mem, dataPtr, -1);
}

int64_t CVSpilsDeserializeLimited(void *cvode_mem, void **dataPtr, int64_t available) {
    if (available < 0)
        return CV_STATE_MISMATCH;
    return readSpils(cvode_mem, dataPtr, available);
}

int64_t CVSpilsSerializationSize(void * /*cvode_mem*/) {
    return 64;
}

} // extern "C"
