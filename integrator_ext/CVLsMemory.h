#ifndef CVLsMemoryH
#define CVLsMemoryH

/* The linear solver interface memory of a CVODE memory. Needs SUNDIALS' private headers: for
   this folder's own sources only. */

#include <cvode_impl.h>
#include <cvode_ls_impl.h>

/* The linear solver interface memory of cvode_mem; null when cvode_mem is null or no linear
   solver is attached. */
inline CVLsMem CVLsMemOf(void * cvode_mem) {
	if (cvode_mem == nullptr)
		return nullptr;
	return static_cast<CVLsMem>(static_cast<CVodeMem>(cvode_mem)->cv_lmem);
}

#endif /* CVLsMemoryH */
