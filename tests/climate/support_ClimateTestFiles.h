#ifndef support_ClimateTestFilesH
#define support_ClimateTestFilesH

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OLM_Exception.h>
#include <OLM_MessageHandler.h>

namespace ClimateTest {

/*! Runs f and returns the OLM::Exception it throws; fails the test when it throws none. */
template <typename F>
OLM::Exception thrownBy(F f) {
	try {
		f();
	}
	catch (OLM::Exception& ex) {
		return ex;
	}
	ADD_FAILURE() << "no OLM::Exception thrown";
	return OLM::Exception("none", "[none]");
}

/*! All records of the exception, oldest first, one per line. */
inline std::string chainText(const OLM::Exception& ex) {
	std::string text;
	for (const OLM::Exception::MsgRecord& rec : ex.messageStack())
		text += rec.what + "\n";
	return text;
}

inline bool contains(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

/*! Numeric fields that are not one finite number. A conversion that takes the leading number
	would read them as 0, 5.7, 5, 0 or 1 without complaint. */
const char* const NOT_ONE_NUMBER[] = { "0x1A", "5.7abc", "5..7", "1e-400", "1e400", "inf", "+-1", "1.#QNAN", "1e5e" };

/*! A fresh folder below the system's temporary folder, removed with its content at the end. */
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
	/*! Full path of a file name inside the folder. */
	std::string file(const std::string& name) const { return m_path + "/" + name; }
	std::string m_path;
};

/*! Writes the bytes to the file (binary, truncating) and returns the path. */
std::string writeFile(const std::string& path, const std::string& bytes);

/*! The parts of a c6b file, written with explicit little-endian byte order. */
struct C6BFile {
	std::string					magic1 = "CLDF";
	std::string					magic2 = "RLZ!";
	std::uint32_t				version = 1;
	std::vector<std::string>	entries;
	/*! The nine data vectors. */
	std::vector<std::vector<double> > vectors = std::vector<std::vector<double> >(9);
	std::vector<double>			timePoints;

	/*! Nine annual series of 8760 values, series s holding value(s, k) at index k. */
	void setAnnual(double (*value)(int s, std::size_t k));
	/*! The file's bytes. */
	std::string bytes() const;
};

void appendU32(std::string& out, std::uint32_t v);
void appendDouble(std::string& out, double v);

/*! A message handler that records messages instead of printing them; installed as the current
	handler while it lives. */
class RecordingHandler : public OLM::MessageHandler {
public:
	struct Msg { std::string text; int type; std::string location; };
	RecordingHandler();
	~RecordingHandler() override;
	void writeMessage(const std::string& msg, int type, const char* location, int verbosity) override;
	int count(int type) const;
	std::vector<Msg>	m_messages;
	OLM::MessageHandler	*m_previous;
};

/*! A small pseudo-random generator (SplitMix64) that yields the same numbers on every platform,
	for corrupt-file tests with a fixed seed. */
class Random {
public:
	explicit Random(std::uint64_t seed) : m_state(seed) {}
	std::uint64_t next();
	/*! A number in [0, n), n > 0. */
	std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
private:
	std::uint64_t m_state;
};

/*! A copy of the bytes with `count` bytes at random positions set to random values. */
std::string flipBytes(const std::string& bytes, Random& rnd, int count);

/*! A copy of the text with one random line replaced by a few random bytes, some of them the
	separators of the text formats (',', '\t', '"', ':', '-', '#', '=', '.', digits). */
std::string garbleLine(const std::string& text, Random& rnd);

/*! Sets HOME, XDG_CONFIG_HOME and the locale variables for a reproducible environment. */
void setTestEnvironment(const std::string& home);

} // namespace ClimateTest

#endif // support_ClimateTestFilesH
