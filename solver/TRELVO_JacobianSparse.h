#ifndef TRELVO_JacobianSparseH
#define TRELVO_JacobianSparseH

#include "TRELVO_JacobianInterface.h"

namespace OLMMK {
	class SparseMatrix;
}

namespace TRELVO {

/*! Jacobian generator that keeps its Jacobian as a sparse matrix. */
class JacobianSparse : public JacobianInterface {
public:
	/*! A new sparse matrix with the Jacobian's pattern; the caller owns it. */
	virtual OLMMK::SparseMatrix * createAPtr() const = 0;
	/*! Read-only access to the Jacobian's own sparse matrix. */
	virtual const OLMMK::SparseMatrix * sparseMatrix() const = 0;
};

} // namespace TRELVO

#endif // TRELVO_JacobianSparseH
