/*
 * Clones the attached matrix into CVODE's savedJ slot once; a repeated call keeps the existing
 * copy.
 */
#include "CVLsSavedJacobian.h"

#include "CVLsMemory.h"

extern "C" {

int CVDlsCreateSavedJ(void * cvode_mem) {
	CVLsMem cvls_mem = CVLsMemOf(cvode_mem);
	if (cvls_mem == nullptr || cvls_mem->A == nullptr)
		return -1;
	if (cvls_mem->savedJ != nullptr)
		return 0;
	cvls_mem->savedJ = SUNMatClone(cvls_mem->A);
	return cvls_mem->savedJ != nullptr ? 0 : -4;
}

} // extern "C"
