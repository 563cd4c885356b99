// Heat-chain instances with the KLU sparse direct solver in one process, stepped in turns,
// end in the very integrator states that each reaches alone in a process of its own.
//
// The FMI frame refuses a Co-Simulation initialisation whose solver components cannot all be
// serialized, and KLU has no FMU-state section. The instances are therefore made through
// fmi2Instantiate and driven through the instance's own work functions below the frame, init()
// and integrateTo(), the ones fmi2EnterInitializationMode and fmi2DoStep call.

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <OLM_StringUtils.h>

#include <TRELVO_JacobianSparseCSR.h>
#include <TRELVO_LESKLU.h>

#include "HeatChainFixture.h"

namespace {

const double STOP = 2;
const double STEP = 0.25;

/*! One chain of the test: its project file and its own resource folder. */
struct Chain {
	unsigned int	n;
	double			a;
	std::string		resources;
};

/*! Keeps the current message handler across the instance's work functions, as the FMI frame does. */
class HandlerKeeper {
public:
	HandlerKeeper() : m_handler(OLM::MessageRouter::instance().m_currentHandler) {}
	~HandlerKeeper() { OLM::MessageRouter::instance().m_currentHandler = m_handler; }
private:
	OLM::MessageHandler* m_handler;
};

} // namespace


class KLUInstances : public HeatChainTest {
protected:
	Chain chain(unsigned int n, double a, const std::string& name) {
		Chain c{n, a, m_tmp.path() + "/" + name};
		std::filesystem::create_directories(c.resources);
		std::ofstream(c.resources + "/bramvelde_project.rmxml")
			<< "n=" << n << "\na=" << OLM::val2string(a) << "\nles=KLU\n";
		return c;
	}

	/*! A Co-Simulation instance of the chain, initialised with the KLU solver. */
	fmi2Component start(const Chain& ch, const std::string& name) {
		fmi2Component c = make(fmi2CoSimulation, m_tmp.path() + "/root_" + name, name, "file://" + ch.resources, false);
		if (c == nullptr)
			return nullptr;
		HandlerKeeper keeper;
		data(c).init();
		return c;
	}

	static void stepTo(fmi2Component c, double t) {
		HandlerKeeper keeper;
		data(c).integrateTo(t);
	}

	/*! The integrator's and the Jacobian's serialized bytes: CVODE's record (history, step sizes,
		counters, Newton data), the solution, time and step, and the Jacobian's values. */
	static std::vector<char> solverBytes(fmi2Component c) {
		TestHeatChainAdapter& m = model(c);
		const std::size_t integratorSize = m.m_integrator.serializationSize();
		const std::size_t jacobianSize = m.m_jacobian->serializationSize();
		std::vector<char> bytes(integratorSize + jacobianSize);
		void* p = bytes.data();
		m.m_integrator.serialize(p);
		if (jacobianSize > 0)
			m.m_jacobian->serialize(p);
		EXPECT_EQ(static_cast<char*>(p), bytes.data() + bytes.size());
		return bytes;
	}

	/*! The final solver bytes of the chain run alone in a child process forked before any instance
		of this process exists. */
	std::vector<char> runAloneInAnotherProcess(const Chain& ch, const std::string& name) {
		const std::string file = m_tmp.path() + "/" + name + ".bin";
		const pid_t pid = fork();
		if (pid == 0) {
			int code = 1;
			try {
				fmi2Component c = start(ch, name);
				if (c != nullptr && dynamic_cast<TRELVO::LESKLU*>(model(c).m_les.get()) != nullptr) {
					for (unsigned int k = 1; k * STEP <= STOP; ++k)
						stepTo(c, k * STEP);
					const std::vector<char> bytes = solverBytes(c);
					std::ofstream out(file, std::ios::binary);
					out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
					code = out ? 0 : 1;
				}
			}
			catch (...) {
				code = 2;
			}
			// no destructors, no test framework: the child only leaves its file
			_exit(code);
		}
		int status = -1;
		EXPECT_GT(pid, 0);
		if (pid > 0) {
			EXPECT_EQ(waitpid(pid, &status, 0), pid);
		}
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": child status " << status;
		std::ifstream in(file, std::ios::binary);
		return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}
};


TEST_F(KLUInstances, InterleavedInstancesMatchSeparateProcesses) {
	// chains of one size with different conductances (a Jacobian of the other instance would still
	// fit, but steer the Newton iterations differently) and one of another size (its pattern would
	// not fit at all)
	const int N = 3;
	const Chain chains[N] = {chain(12, 1.5, "chain0"), chain(12, 0.4, "chain1"), chain(31, 0.7, "chain2")};
	std::vector<char> alone[N];
	for (int k = 0; k < N; ++k) {
		alone[k] = runAloneInAnotherProcess(chains[k], "alone" + std::to_string(k));
		ASSERT_GT(alone[k].size(), 8u);
	}

	// all set up before any of them steps: each solver exists while the others work
	fmi2Component c[N];
	for (int k = 0; k < N; ++k) {
		c[k] = start(chains[k], "together" + std::to_string(k));
		ASSERT_NE(c[k], nullptr);
		ASSERT_NE(dynamic_cast<TRELVO::LESKLU*>(model(c[k]).m_les.get()), nullptr);
		EXPECT_EQ(model(c[k]).m_precond, nullptr);
	}
	for (unsigned int step = 1; step * STEP <= STOP; ++step)
		for (int k = 0; k < N; ++k)
			stepTo(c[k], step * STEP);

	for (int k = 0; k < N; ++k) {
		SCOPED_TRACE("instance " + std::to_string(k));
		TestHeatChainAdapter& m = model(c[k]);
		EXPECT_GE(m.m_integrator.t(), STOP);
		// KLU factorised Jacobians of its own chain
		TRELVO::LESKLU& klu = dynamic_cast<TRELVO::LESKLU&>(*m.m_les);
		klu.updateStatistics();
		EXPECT_GT(klu.m_nJacEvals, 0u);
		const std::vector<char> together = solverBytes(c[k]);
		EXPECT_EQ(together.size(), alone[k].size());
		EXPECT_TRUE(together == alone[k]) << "the interleaved instance ends in another solver state than its run alone";

		// and the states are the chain's: the slowest eigenmode decays as exp(lambda t)
		const std::vector<double> exact = m.exact(STOP);
		const double* y = m.m_integrator.y_out(STOP);
		for (unsigned int i = 0; i < m.m_n; ++i)
			EXPECT_NEAR(y[i], exact[i], 1e-6) << i;
	}
}
