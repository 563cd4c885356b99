/*
 * Copies kind flags from CVODE's private linear-solver record to the caller, as 0 or 1, skipping
 * null outputs.
 */
#include "CVLinearSolverInfo.h"

#include "CVLsMemory.h"

extern "C" {

int CVLinearSolverInfo(void * cvode_mem, int * iterative, int * matrixBased, int * jacDQ, int * jtimesDQ,
					   CVLsJacFn * jac)
{
	CVLsMem cvls_mem = CVLsMemOf(cvode_mem);
	if (cvls_mem == nullptr)
		return -1;
	if (iterative != nullptr)
		*iterative = cvls_mem->iterative ? 1 : 0;
	if (jtimesDQ != nullptr)
		*jtimesDQ = cvls_mem->jtimesDQ ? 1 : 0;
	if (matrixBased != nullptr)
		*matrixBased = cvls_mem->matrixbased ? 1 : 0;
	if (jacDQ != nullptr)
		*jacDQ = cvls_mem->jacDQ ? 1 : 0;
	// Under the difference-quotient choice the field can hold CVODE's internal routine, so null is
	// reported.
	if (jac != nullptr)
		*jac = cvls_mem->jacDQ ? nullptr : cvls_mem->jac;
	return 0;
}

} // extern "C"
