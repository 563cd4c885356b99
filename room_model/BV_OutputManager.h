#ifndef BV_OutputManagerH
#define BV_OutputManagerH

#include <cstddef>
#include <string>
#include <vector>

namespace BV {

class BramveldeModel;

/*! Collects the room model's results in memory.

	At every output time appendOutputs() appends the current values of the room states, the room
	fluxes, the states and fluxes of every used construction and the time integrals of all fluxes,
	each to its own buffer; every quantity has a caption with its unit. After every completed
	integrator step integrateFluxes() integrates the fluxes over the step. In a cyclic two-year
	simulation all buffers restart when the second year begins.

	Reading the results: buffer k of m_stateBuffers holds the values of room state k, captioned by
	m_stateCaptions[k]; likewise m_fluxBuffers / m_fluxCaptions and m_integratedFluxBuffers (same
	captions as the fluxes). m_wallStateBuffers[k][i] holds state k of construction i (order of the
	model's used constructions), captioned by m_wallStateCaptions[k]; likewise m_wallFluxBuffers,
	m_integratedWallFluxBuffers and m_wallFluxCaptions. Value j of every buffer belongs to output j.

	Memory: init() refuses a run whose buffers would need more than m_bufferMemoryLimit (output
	rows times buffers times 8 bytes), and appendOutputs() appends a row to all buffers or, when
	memory runs out, to none, so that the buffers always hold complete rows.
*/
class OutputManager {
public:
	/*! Number of room states. */
	static constexpr unsigned int NUM_STATES = 23;
	/*! Number of room fluxes. */
	static constexpr unsigned int NUM_FLUXES = 21;
	/*! Number of states per construction. */
	static constexpr unsigned int NUM_WALL_STATES = 6;
	/*! Number of fluxes per construction. */
	static constexpr unsigned int NUM_WALL_FLUXES = 9;

	/*! Index of the flux that holds the air change rate (appended in 1/h). */
	static constexpr unsigned int FLUX_AIR_CHANGE_RATE = 12;

	/*! Largest memory the buffers of a run may need [bytes], 2 GB. */
	static constexpr double BUFFER_MEMORY_LIMIT = 2e9;

	/*! All numbers 0, buffers and captions empty, no model. */
	OutputManager();

	/*! Sizes the buffers for the model's constructions, reserves one year of hourly values, sets
		the captions and starts the integrals at 0. Requires m_model to be set and initialised.
		Throws, before anything is allocated, when the buffers of the run would need more than
		m_bufferMemoryLimit: output rows (estimatedRowCount()) times buffers (bufferCount()) times 8 bytes.
	*/
	void init();

	/*! Number of buffers, one column of the results each: the room states, fluxes and flux
		integrals, and the states, fluxes and flux integrals of every construction. */
	static std::size_t bufferCount(unsigned int constructionCount);

	/*! Rows the buffers hold at most in a run of the room: one at every output time from 0 to the
		end, and one year in a cyclic two-year run, whose buffers restart with the second year. */
	static double estimatedRowCount(double outputTimeStep, double simulationEndTime, bool cyclic);
	/*! Makes room for one more value without changing the values; the capacity doubles when it is
		used up, so that appending stays cheap (throws std::bad_alloc with the buffer unchanged). */
	static void reserveOneMore(std::vector<double> & buffer);

	/*! Fills the current states and fluxes from the model. */
	void updateOutputs();

	/*! Integrates the fluxes over the step that ended at t; the model must already be at t.
		Allocates nothing.
	*/
	void integrateFluxes(double t);

	/*! Appends the current values and integrals; the model must already be at the output time. */
	void appendOutputs();

	/*! Where the flux integration stands: the time of the last integrated step, the integrals up
		to it and the flux values of that step, room fluxes first, then the construction fluxes
		flux by flux, construction by construction. */
	struct IntegrationMark {
		double				tStepCompleted = 0;
		std::vector<double>	integrated;
		std::vector<double>	last;
	};
	/*! The flux integration as it stands now. */
	IntegrationMark integrationMark() const;
	/*! Continues the flux integration from a mark taken earlier in this run. Raises
		OLM::Exception for a mark of another number of constructions. */
	void restoreIntegration(const IntegrationMark & mark);
	/*! Number of output rows (values in each state buffer). */
	std::size_t outputRowCount() const { return m_stateBuffers[0].size(); }
	/*! Keeps the first `rows` output rows of every buffer (an integral buffer that holds the
		integral of the start besides its rows keeps it); the rows after them are dropped. */
	void truncateOutputRows(std::size_t rows);
	/*! The integration continues from the integrals of the last output row, which belongs to
		time tRow: the next completed step integrates from there. Without rows, the integrals
		start again at 0 from tRow. */
	void continueIntegrationFromLastRow(double tRow);

	/*! Memory limit of init() [bytes]; BUFFER_MEMORY_LIMIT unless set otherwise before init(). */
	double									m_bufferMemoryLimit;

	/*! The model whose members are read (not owned). */
	const BramveldeModel *					m_model;
	/*! Number of used constructions, copied by init(). */
	unsigned int							m_constructionCount;

	/*! Current room states. */
	double									m_states[NUM_STATES];
	/*! Current room fluxes. */
	double									m_fluxes[NUM_FLUXES];
	/*! Current construction states, one value per construction. */
	std::vector<double>						m_wallStates[NUM_WALL_STATES];
	/*! Current construction fluxes, one value per construction. */
	std::vector<double>						m_wallFluxes[NUM_WALL_FLUXES];

	/*! Time of the last flux integration [s]; 0 until the first completed step. */
	double									m_tStepCompleted;
	/*! Integrals of the room fluxes up to m_tStepCompleted. */
	double									m_integratedFluxes[NUM_FLUXES];
	/*! Room flux values of the last integration step. */
	double									m_lastFluxes[NUM_FLUXES];
	/*! Integrals of the construction fluxes up to m_tStepCompleted. */
	std::vector<double>						m_integratedWallFluxes[NUM_WALL_FLUXES];
	/*! Construction flux values of the last integration step. */
	std::vector<double>						m_lastWallFluxes[NUM_WALL_FLUXES];

	/*! Appended room states. */
	std::vector<double>						m_stateBuffers[NUM_STATES];
	/*! Captions of the room states. */
	std::string								m_stateCaptions[NUM_STATES];
	/*! Appended room fluxes. */
	std::vector<double>						m_fluxBuffers[NUM_FLUXES];
	/*! Captions of the room fluxes (also of their integrals). */
	std::string								m_fluxCaptions[NUM_FLUXES];
	/*! Appended integrals of the room fluxes. */
	std::vector<double>						m_integratedFluxBuffers[NUM_FLUXES];
	/*! Appended construction states: [state][construction]. */
	std::vector<std::vector<double> >		m_wallStateBuffers[NUM_WALL_STATES];
	/*! Captions of the construction states. */
	std::string								m_wallStateCaptions[NUM_WALL_STATES];
	/*! Appended construction fluxes: [flux][construction]. */
	std::vector<std::vector<double> >		m_wallFluxBuffers[NUM_WALL_FLUXES];
	/*! Captions of the construction fluxes (also of their integrals). */
	std::string								m_wallFluxCaptions[NUM_WALL_FLUXES];
	/*! Appended integrals of the construction fluxes: [flux][construction]. */
	std::vector<std::vector<double> >		m_integratedWallFluxBuffers[NUM_WALL_FLUXES];

private:
	/*! Calls f with every buffer of appended values, in the order of the members. */
	template <typename F>
	void forEachBuffer(F f);
	/*! Makes room for one more value in every buffer, so that appending a row cannot fail half
		way; throws std::bad_alloc with every buffer's values unchanged when memory runs out. */
	void reserveRow();
};

} // namespace BV

#endif // BV_OutputManagerH
