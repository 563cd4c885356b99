// Result buffers that fit in memory: the estimate at initialisation and the refusal above the
// limit, and rows that are appended completely or not at all when memory runs out.

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <BV_OutputManager.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

// Every allocation of this test program passes here, so that one can be made to fail: with
// g_allocationsLeft >= 0, that many allocations still succeed and the next one throws.
namespace {
std::atomic<long> g_allocationsLeft{-1};
}

void * operator new(std::size_t size) {
	if (g_allocationsLeft.load() >= 0 && g_allocationsLeft.fetch_sub(1) == 0)
		throw std::bad_alloc();
	void * p = std::malloc(size != 0 ? size : 1);
	if (p == nullptr)
		throw std::bad_alloc();
	return p;
}
void operator delete(void * p) noexcept { std::free(p); }
void operator delete(void * p, std::size_t) noexcept { std::free(p); }

namespace {

const char * const SAMPLE_PROJECT = BV_SOURCE_DIR "/resources/bramvelde_project.rmxml";
const char * const RESOURCES = BV_SOURCE_DIR "/resources";

/*! The sample project with another output time step. */
std::string sampleWithOutputStep(const std::string & step) {
	std::ifstream in(SAMPLE_PROJECT, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	std::string s = text.str();
	const std::string key = "<OutputTimeSteps>3600</OutputTimeSteps>";
	const std::size_t pos = s.find(key);
	EXPECT_NE(pos, std::string::npos);
	s.replace(pos, key.size(), "<OutputTimeSteps>" + step + "</OutputTimeSteps>");
	return s;
}

/*! Reads the project and initialises the model with the given buffer memory limit [bytes]. */
void initWithLimit(RoomTest::LoadedModel & m, const std::string & projectFile, double limit) {
	m.model.readProject(QString::fromStdString(projectFile), m.db);
	m.model.initClimate(QString::fromStdString(RESOURCES), QString());
	m.model.m_outputManager.m_bufferMemoryLimit = limit;
	m.model.init(m.db);
}

/*! The number of values of every buffer, in one list. */
std::vector<std::size_t> bufferLengths(const BV::OutputManager & om) {
	std::vector<std::size_t> n;
	for (const auto & b : om.m_stateBuffers) n.push_back(b.size());
	for (const auto & b : om.m_fluxBuffers) n.push_back(b.size());
	for (const auto & b : om.m_integratedFluxBuffers) n.push_back(b.size());
	for (const auto & k : om.m_wallStateBuffers) for (const auto & b : k) n.push_back(b.size());
	for (const auto & k : om.m_wallFluxBuffers) for (const auto & b : k) n.push_back(b.size());
	for (const auto & k : om.m_integratedWallFluxBuffers) for (const auto & b : k) n.push_back(b.size());
	return n;
}

} // namespace


// A year of outputs: 8761 rows of 23 room states, 21 fluxes and their 21 integrals, and for each of
// the sample's six constructions 6 states, 9 fluxes and 9 integrals: 209 columns of 8 bytes.
TEST(OutputMemory, RunsThatNeedMoreThanTheLimitAreRefusedAtInitialisation) {
	const double columns = 23 + 2*21 + 6*(6 + 2*9);
	const double hourlyBytes = 8761*columns*8;
	struct Case { const char * step; double limit; const char * error; } cases[] = {
		// one output per second for a year: 31536001 rows
		{ "1", BV::OutputManager::BUFFER_MEMORY_LIMIT,
		  "The results of this run need about 52729 MB of memory (31536001 output rows x 209 columns x 8 bytes at an "
		  "output time step of 1 s), more than the limit of 2000 MB. Choose a larger 'OutputTimeSteps' or a shorter simulation." },
		// 2 GB hold one output every 27 s (1168001 rows, 1953 MB), not every 26 s (1212924 rows, 2029 MB)
		{ "26", BV::OutputManager::BUFFER_MEMORY_LIMIT, "(1212924 output rows x 209 columns x 8 bytes at an output time step of 26 s)" },
		{ "27", BV::OutputManager::BUFFER_MEMORY_LIMIT, nullptr },
		{ "3600", BV::OutputManager::BUFFER_MEMORY_LIMIT, nullptr },
		// the hourly sample against a limit of exactly its need, and one byte less
		{ "3600", hourlyBytes, nullptr },
		{ "3600", hourlyBytes - 1, "need about 15 MB of memory (8761 output rows x 209 columns" },
	};
	RoomTest::TempFolder dir;
	for (const Case & c : cases) {
		SCOPED_TRACE(std::string(c.step) + " s, limit " + std::to_string(c.limit));
		const std::string project = dir.file("project.rmxml");
		RoomTest::writeText(project, sampleWithOutputStep(c.step));
		CapturingHandler silent;
		RoomTest::LoadedModel m;
		if (c.error == nullptr) {
			ASSERT_NO_THROW(initWithLimit(m, project, c.limit));
			continue;
		}
		try {
			initWithLimit(m, project, c.limit);
			ADD_FAILURE() << "accepted";
		}
		catch (OLM::Exception & ex) {
			std::string chain;
			for (const OLM::Exception::MsgRecord & rec : ex.messageStack())
				chain += rec.what + "\n";
			EXPECT_NE(chain.find(c.error), std::string::npos) << chain;
		}
	}
}


// Memory that runs out while a row is appended leaves every buffer with the rows before it; once
// memory is there again, the next row is appended to all of them.
TEST(OutputMemory, ARowIsAppendedCompletelyOrNotAtAll) {
	CapturingHandler silent;
	RoomTest::LoadedModel m;
	initWithLimit(m, SAMPLE_PROJECT, BV::OutputManager::BUFFER_MEMORY_LIMIT);
	RoomTest::Driver driver(m.model);
	driver.start();
	driver.integrateTo(86400);
	BV::OutputManager & om = m.model.m_outputManager;
	ASSERT_EQ(om.m_stateBuffers[0].size(), 25u);
	const std::size_t columns = BV::OutputManager::bufferCount(om.m_constructionCount);
	ASSERT_EQ(bufferLengths(om).size(), columns);

	// the buffers hold one year of hourly rows without growing; fill them up to that
	while (om.m_stateBuffers[0].size() < om.m_stateBuffers[0].capacity())
		om.appendOutputs();
	std::size_t rows = om.m_stateBuffers[0].size();
	ASSERT_EQ(bufferLengths(om), std::vector<std::size_t>(columns, rows));

	// the next row needs one allocation per buffer: let the first fail, then the second, and so
	// on; the buffers that got room keep it, so that fewer allocations are left each time
	unsigned int failures = 0;
	for (long succeeding = 0; succeeding <= static_cast<long>(columns) + 3; ++succeeding) {
		SCOPED_TRACE(succeeding);
		bool failed = false;
		g_allocationsLeft = succeeding;
		try {
			om.appendOutputs();
		}
		catch (std::bad_alloc &) {
			failed = true;
		}
		g_allocationsLeft = -1;
		if (failed)
			++failures;
		else
			++rows;
		ASSERT_EQ(bufferLengths(om), std::vector<std::size_t>(columns, rows));
		if (succeeding == 0) {
			EXPECT_TRUE(failed);
		}
	}
	EXPECT_GT(failures, 10u);
	// appending goes on with memory back
	om.appendOutputs();
	EXPECT_EQ(bufferLengths(om), std::vector<std::size_t>(columns, rows + 1));
	EXPECT_EQ(om.m_stateBuffers[12].back(), om.m_stateBuffers[12][rows - 1]);
}
