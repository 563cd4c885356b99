#ifndef TRELVO_LESInterfaceDirectH
#define TRELVO_LESInterfaceDirectH

#include "TRELVO_LESInterface.h"

namespace TRELVO {

/*! Base of the direct (factorising) linear-equation solvers: the difference-quotient increments,
	the Jacobian counter and the statistics output.
*/
class LESInterfaceDirect : public LESInterface {
public:
	LESInterfaceDirect();

	/*! With CVODE: reads the direct module's Jacobian and right-hand-side counters into the object;
		with another integrator the counters of setup() stay.
	*/
	void updateStatistics() override;
	/*! Opens logDir + "/LES_direct_stats.tsv" (appending without header when restart is true). */
	void writeStatisticsHeader(const std::string & logDir, bool restart) override;
	/*! Appends one line of counters at time t. */
	void writeStatistics(double t) override;
	/*! Summary of counters and stopwatch totals to the message handler and the metrics file. */
	void writeMetrics(double simtime, std::ostream * metricsFile) override;

	/*! Relative increment of the difference quotients. */
	double			m_relTolDQ;
	/*! Absolute increment of the difference quotients. */
	double			m_absTolDQ;
	/*! Jacobian evaluations. */
	unsigned int	m_nJacEvals;

protected:
	/*! Reports a failed attach of a CVODE module (result res) as an error message with the text for
		-4 (memory), for -3 (input) or the general text, then throws "Error initializing linear
		equation solver." at location.
	*/
	static void throwAttachError(int res, const char * memText, const char * inputText,
								 const char * generalText, const char * location);
};

} // namespace TRELVO

#endif // TRELVO_LESInterfaceDirectH
